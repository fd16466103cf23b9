// The square's four states as painted, pixel by pixel, seen as eyes without
// green or red cones see them (the colour matrices of Machado, Oliveira and
// Fernandes 2009, full severity, applied in linear RGB): each state stands
// apart from every other and from a dark desktop, and the marks from a light
// one, while the described colour still fills the square's inside. Any
// backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agent/app/main_window.h"
#include "agent/exchange/status_colour.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/test_access.h"
#include "tests/support/toolkit.h"

namespace {

namespace gt = platform::gui::testing;
using Rgb = gt::Rgb;
using Image = std::vector<Rgb>;  // 12 x 12, row by row from the top
constexpr int kSide = 12;

using Matrix = std::array<std::array<double, 3>, 3>;
const Matrix kNormal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                               {0.280085, 0.672501, 0.047413},
                               {-0.011820, 0.042940, 0.968881}}};
const Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                             {0.114503, 0.786281, 0.099216},
                             {-0.003882, -0.048116, 1.051998}}};

double Linear(std::uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Lab {
  double l, a, b;
};

// The colour as that eye sees it, in CIE L*a*b* (D65).
Lab Seen(const Rgb& c, const Matrix& m) {
  const double in[3] = {Linear(c.red), Linear(c.green), Linear(c.blue)};
  double rgb[3];
  for (int i = 0; i < 3; ++i) {
    rgb[i] = std::clamp(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2], 0.0, 1.0);
  }
  const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
  const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
  const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
  return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIEDE2000, the difference the eye judges (Sharma, Wu and Dalal 2005).
double Distance(const Lab& p, const Lab& q) {
  constexpr double kPi = 3.14159265358979323846;
  const auto deg = [](double rad) { return rad * 180 / kPi; };
  const auto rad = [](double d) { return d * kPi / 180; };
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double c_mean7 = std::pow((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  const auto hue = [&](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dl = q.l - p.l, dc = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  const double l_mean = (p.l + q.l) / 2, cp_mean = (cp1 + cp2) / 2;
  double h_mean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180) {
      h_mean = (h1 + h2) / 2;
    } else {
      h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(rad(h_mean - 30)) + 0.24 * std::cos(rad(2 * h_mean)) +
                   0.32 * std::cos(rad(3 * h_mean + 6)) - 0.20 * std::cos(rad(4 * h_mean - 63));
  const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
  const double cp_mean7 = std::pow(cp_mean, 7);
  const double rc = 2 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7)));
  const double sl = 1 + 0.015 * std::pow(l_mean - 50, 2) / std::sqrt(20 + std::pow(l_mean - 50, 2));
  const double sc = 1 + 0.045 * cp_mean;
  const double sh = 1 + 0.015 * cp_mean * t;
  const double rt = -std::sin(rad(2 * d_theta)) * rc;
  return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) +
                   rt * (dc / sc) * (dH / sh));
}

// Pixels where two images look clearly different to that eye.
int PixelsApart(const Image& one, const Image& two, const Matrix& m) {
  int apart = 0;
  for (std::size_t i = 0; i < one.size(); ++i) {
    if (Distance(Seen(one[i], m), Seen(two[i], m)) >= 30) ++apart;  // 21: cyan and pink
  }
  return apart;
}

Image Filled(Rgb c) {
  return Image(kSide * kSide, c);
}

class StatusMarksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kovalo::testing::StartToolkit(); }
  void SetUp() override {
    platform::gui::DialogSettings s;
    s.title_bar = false;
    s.task_list = false;
    s.pinned = true;
    square_ = platform::gui::Dialog::Create(nullptr, {100, 100}, {kSide, kSide}, s);
    square_->Show();
  }
  void TearDown() override {
    square_->Destroy();
    gt::Settle();
  }
  // The square painted in a state, as the toolkit draws it.
  Image Shot(int colour) {
    kovalo::MainDrawingArea area(square_.get());
    area.setColorBG(colour);
    gt::Settle();
    const gt::NativeId id = gt::IdOf(*square_);
    Image image;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) image.push_back(gt::PixelAt(id, x, y));
    }
    return image;
  }
  std::shared_ptr<platform::gui::Dialog> square_;
};

TEST_F(StatusMarksTest, StatesApartForEveryEyeOnDarkAndLightDesktops) {
  const std::map<int, std::string> states = {{kovalo::kColourHealthy, "healthy"},
                                             {kovalo::kColourError, "error"},
                                             {kovalo::kColourNoAnswer, "no answer"},
                                             {kovalo::kColourInFlight, "in flight"}};
  std::map<int, Image> shots;
  for (const auto& [colour, name] : states) shots[colour] = Shot(colour);
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR")) {
    // For a look: each state as a plain picture (PPM).
    for (const auto& [colour, name] : states) {
      std::ofstream out(std::string(keep) + "/square-" + std::to_string(colour) + ".ppm",
                        std::ios::binary);
      out << "P6\n" << kSide << " " << kSide << "\n255\n";
      for (const Rgb& c : shots[colour]) out << c.red << c.green << c.blue;
    }
  }

  // The described colour still fills the inside: the centre's neighbours
  // above it and the corner opposite the notch.
  const auto at = [](const Image& image, int x, int y) { return image[y * kSide + x]; };
  EXPECT_EQ(at(shots[kovalo::kColourHealthy], 6, 3), (Rgb{0x00, 0xFF, 0xFF}));
  EXPECT_EQ(at(shots[kovalo::kColourError], 8, 3), (Rgb{0xFF, 0x00, 0xFF}));
  EXPECT_EQ(at(shots[kovalo::kColourNoAnswer], 6, 2), (Rgb{0x00, 0xFF, 0x00}));
  EXPECT_EQ(at(shots[kovalo::kColourInFlight], 5, 5), (Rgb{0x00, 0x00, 0x00}));
  // The marks where they belong.
  EXPECT_EQ(at(shots[kovalo::kColourInFlight], 0, 0), (Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(at(shots[kovalo::kColourError], 1, 10), (Rgb{0x00, 0x00, 0x00}));
  EXPECT_EQ(at(shots[kovalo::kColourNoAnswer], 6, 5), (Rgb{0x00, 0x00, 0x00}));

  const struct {
    const char* eye;
    const Matrix& m;
  } eyes[] = {{"normal", kNormal}, {"deuteranopia", kDeuteranopia}, {"protanopia", kProtanopia}};
  const Image dark = Filled({0x20, 0x20, 0x20});
  const Image light = Filled({0xF0, 0xF0, 0xF0});
  for (const auto& eye : eyes) {
    SCOPED_TRACE(eye.eye);
    for (const auto& [one, one_name] : states) {
      SCOPED_TRACE(one_name);
      // A mark of a dozen pixels at least sets each state apart.
      for (const auto& [two, two_name] : states) {
        if (two <= one) continue;
        SCOPED_TRACE(two_name);
        EXPECT_GE(PixelsApart(shots[one], shots[two], eye.m), 12);
      }
      EXPECT_GE(PixelsApart(shots[one], dark, eye.m), 40) << "lost on a dark desktop";
      if (one != kovalo::kColourHealthy) {
        EXPECT_GE(PixelsApart(shots[one], light, eye.m), 12) << "lost on a light desktop";
      }
    }
  }
  // The reason for the marks: without them, healthy and error are one
  // light blue to a deuteranope (CIEDE2000 about 21).
  const double plain =
      Distance(Seen({0x00, 0xFF, 0xFF}, kDeuteranopia), Seen({0xFF, 0x00, 0xFF}, kDeuteranopia));
  EXPECT_NEAR(plain, 21, 2);
}

}  // namespace
