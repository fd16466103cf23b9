// The desktop's colours switched while the program's windows are open (a
// high-contrast scheme turned on, white text on black): the windows' own
// colours and every text follow at once. SetSysColors changes the colours
// for every program that the Wine session starts meanwhile, so this program
// runs alone (tests/windows/CMakeLists.txt) and puts the colours back.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::DialogTest;
using kovalo::testing::PumpUntil;
namespace gt = platform::gui::testing;
namespace pg = platform::gui;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
const int kElements[] = {COLOR_WINDOW,   COLOR_WINDOWTEXT, COLOR_BTNFACE,
                         COLOR_BTNTEXT,  COLOR_3DHILIGHT,  COLOR_3DSHADOW,
                         COLOR_GRAYTEXT, COLOR_HIGHLIGHT,  COLOR_HIGHLIGHTTEXT};
const COLORREF kHighContrast[] = {
    kBlack, kWhite, kBlack, kWhite, kWhite, RGB(128, 128, 128), RGB(0, 255, 0), RGB(26, 235, 255),
    kBlack};
static_assert(std::size(kElements) == std::size(kHighContrast));

class SystemColours : public DialogTest {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < std::size(kElements); ++i) saved_[i] = GetSysColor(kElements[i]);
    DialogTest::SetUp();
  }
  void TearDown() override {
    SetSysColors(static_cast<int>(std::size(kElements)), kElements, saved_);
    DialogTest::TearDown();
  }

  // Pixels of one colour inside a part of the window's drawing area, as the
  // window shows it now, children included.
  int CountOf(const gt::PixelRect& r, COLORREF colour) const {
    HWND window = reinterpret_cast<HWND>(gt::IdOf(*dlg_));
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC dc = GetDC(window);
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) n += GetPixel(dc, x, y) == colour ? 1 : 0;
    }
    ReleaseDC(window, dc);
    return n;
  }

  COLORREF saved_[std::size(kElements)] = {};
};

TEST_F(SystemColours, WindowAndEveryTextFollowASwitchToHighContrast) {
  dlg_->SetFont("8.Arial");
  pg::StaticSettings label_settings;
  label_settings.caption = "Download Ordner";
  label_settings.options = pg::align::kRight | pg::align::kVCentre;
  auto label = pg::Static::Create(*dlg_, {12, 135}, {100, 20}, label_settings);
  pg::CheckBoxSettings box_settings;
  box_settings.caption = "Fehler wiederholt anzeigen";
  auto box = pg::CheckBox::Create(*dlg_, {165, 93}, {150, 40}, box_settings);
  pg::SleSettings field_settings;
  field_settings.background = pg::colour::kSysEntryBackground;
  auto field = pg::Sle::Create(*dlg_, {124, 135}, {336, 20}, field_settings);
  field->SetData("C:\\Kovalo\\download\\");
  ASSERT_TRUE(PumpUntil([&] { return gt::IsShown(gt::IdOf(*dlg_)); }));

  struct Case {
    const char* what;
    const pg::Control& control;
    int inset_left;  // where only the text is drawn
    int inset;
  };
  const Case cases[] = {
      {"label", *label, 0, 0},
      {"check-box caption", *box, 18, 0},  // right of the box itself
      {"entry field", *field, 3, 3},       // inside its sunken frame
  };
  ASSERT_EQ(SetSysColors(static_cast<int>(std::size(kElements)), kElements, kHighContrast), TRUE);
  EXPECT_TRUE(PumpUntil([&] {
    return gt::BackgroundOf(gt::IdOf(*dlg_)) == gt::Rgb{0, 0, 0};
  })) << "the window's own colour follows";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gt::PixelRect r = gt::ClientRect(gt::IdOf(c.control));
    r.x += c.inset_left;
    r.width -= c.inset_left + c.inset;
    r.y += c.inset;
    r.height -= 2 * c.inset;
    const int area = r.width * r.height;
    EXPECT_GE(CountOf(r, kWhite), 8) << "white text";
    EXPECT_GT(2 * CountOf(r, kBlack), area) << "on black";
  }
}

}  // namespace
