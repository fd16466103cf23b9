// Colours, fonts, texts and window settings as they reach the real windows.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::DialogTest;
using platform::CodePage;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
namespace gt = platform::gui::testing;
namespace colour = platform::gui::colour;
namespace align = platform::gui::align;

// Each test starts with a fresh, shown dlg_ from DialogTest, so colours and fonts set by one test
// never reach the next.
class Presentation : public DialogTest {
 protected:
  // Asks the native window behind dlg_, not the Dialog object, so a colour has to arrive there to
  // count.
  gt::Rgb Background() { return gt::BackgroundOf(gt::IdOf(*dlg_)); }
};

// Straight-line distance between two colours in RGB space. It runs from 0 for equal colours to
// about 441 between black and white, which gives the scale for the limits of 40 and 250 below.
double Distance(const gt::Rgb& a, const gt::Rgb& b) {
  const double dr = a.red - b.red;
  const double dg = a.green - b.green;
  const double db = a.blue - b.blue;
  return std::sqrt(dr * dr + dg * dg + db * db);
}

TEST_F(Presentation, PaletteGivesEveryIndexItsOwnColour) {
  std::vector<gt::Rgb> seen;
  for (int i = 0; i < 16; ++i) {
    dlg_->SetBackground(i);
    seen.push_back(Background());
    // What is painted, not only what is held.
    EXPECT_EQ(gt::PixelAt(gt::IdOf(*dlg_), 200, 100), seen.back()) << i;
  }
  // j starts after i, so each of the 120 pairs is compared once and no colour is compared with
  // itself, which would give 0.
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 1; j < 16; ++j) {
      EXPECT_GT(Distance(seen[i], seen[j]), 40) << i << " vs " << j;
    }
  }
}

TEST_F(Presentation, StatusColoursLieFarApart) {
  // The square's states: 5 healthy, 3 error, 4 no answer, 7 in flight.
  const int status[] = {colour::kCyan, colour::kPink, colour::kGreen, colour::kNeutral};
  std::vector<gt::Rgb> seen;
  for (int c : status) {
    dlg_->SetBackground(c);
    seen.push_back(Background());
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    for (size_t j = i + 1; j < seen.size(); ++j) {
      // The limit sits just under one full channel: cyan (0, 255, 255) and green (0, 255, 0)
      // differ in blue alone and are 255 apart, while cyan and pink (255, 0, 255) are about 361
      // apart.
      EXPECT_GT(Distance(seen[i], seen[j]), 250) << status[i] << " vs " << status[j];
    }
  }
  // And they are what their names say.
  EXPECT_EQ(seen[0], (gt::Rgb{0, 255, 255}));
  // seen follows the order of status, so 1 is pink and 2 is green. These two are held to channel
  // limits rather than exact values, unlike cyan.
  EXPECT_GT(seen[1].red, 200);
  EXPECT_GT(seen[1].blue, 200);
  EXPECT_LT(seen[1].green, 80);
  EXPECT_GT(seen[2].green, 200);
  EXPECT_LT(seen[2].red, 80);
}

// A font name carries its point size before the first dot and the face after it: "10.Courier New"
// must give 10 points and a fixed pitch. Only size and pitch are read back, not the face the
// system picked.
TEST_F(Presentation, CompoundFontNames) {
  struct Case {
    const char* name;
    int points;
    bool fixed_pitch;
  };
  const Case cases[] = {
      {"8.Arial", 8, false},
      {"9.Arial", 9, false},
      {"8.Courier", 8, true},
      {"10.Courier New", 10, true},
  };
  const gt::NativeId window = gt::IdOf(*dlg_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_->SetFont(c.name);
    EXPECT_EQ(gt::FontOf(window).points, c.points);
    EXPECT_EQ(gt::FontOf(window).fixed_pitch, c.fixed_pitch);
  }
  // A name without a size leaves the font alone.
  dlg_->SetFont("8.Arial");
  // Four names without a usable size: no dot, nothing before the dot, no number, and zero. The
  // loop above ended at 10 points, so the 8 expected below can only come from the valid name set
  // just before these.
  dlg_->SetFont("Arial");
  dlg_->SetFont(".Arial");
  dlg_->SetFont("x.Arial");
  dlg_->SetFont("0.Arial");
  EXPECT_EQ(gt::FontOf(window).points, 8);
}

// A control with an empty font setting follows the dialog's font, both at creation and later. One
// with its own font keeps it: after the change to 10 points, a goes from 8 to 10 and b stays at 9.
TEST_F(Presentation, ControlsInheritTheDrawingAreaFontUnlessGivenTheirOwn) {
  dlg_->SetFont("8.Arial");
  platform::gui::StaticSettings inherit;
  platform::gui::StaticSettings own;
  own.font = "9.Arial";
  auto a = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, inherit);
  auto b = platform::gui::Static::Create(*dlg_, {0, 30}, {100, 20}, own);
  EXPECT_EQ(gt::FontOf(gt::IdOf(*a)).points, 8);
  EXPECT_EQ(gt::FontOf(gt::IdOf(*b)).points, 9);
  // A later change of the drawing area's font reaches those that inherit.
  dlg_->SetFont("10.Arial");
  EXPECT_EQ(gt::FontOf(gt::IdOf(*a)).points, 10);
  EXPECT_EQ(gt::FontOf(gt::IdOf(*b)).points, 9);
}

TEST_F(Presentation, StaticTextInItsCodePage) {
  struct Case {
    std::string caption;
    CodePage cp;
    std::string shown;  // UTF-8
  };
  // The literals are split because a hex escape takes in every hex digit that follows: "\x84fin"
  // would read the f as part of the number, and "\x81ber" the b. The same letter has different
  // bytes in the two code pages, 0x84 and 0xE4, yet both must come out as C3 A4. "R&D" checks that
  // the ampersand is kept as text.
  const Case cases[] = {
      {"Gr\x84"
       "fin",
       CodePage::Oem,
       "Gr\xC3\xA4"
       "fin"},  // CP850 0x84
      {"Gr\xE4"
       "fin",
       CodePage::Ansi,
       "Gr\xC3\xA4"
       "fin"},  // CP1252 0xE4
      {"\x81"
       "ber",
       CodePage::Oem,
       "\xC3\xBC"
       "ber"},
      {"100 \x80", CodePage::Ansi, "100 \xE2\x82\xAC"},
      {"R&D", CodePage::Ansi, "R&D"},
      {"", CodePage::Oem, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    platform::gui::StaticSettings s;
    s.caption = c.caption;
    s.code_page = c.cp;
    auto label = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, s);
    // An id of 0 means there is no native window, so the empty caption must still produce a real
    // label.
    ASSERT_NE(gt::IdOf(*label), 0u);
    EXPECT_EQ(gt::TextOf(gt::IdOf(*label)), c.shown);
  }
}

// Options combine a horizontal choice with an optional vertical bit. The whole value is compared,
// so a bit added on the way fails just as a lost one does.
TEST_F(Presentation, StaticAlignmentBits) {
  const int cases[] = {
      align::kLeft,
      align::kCentre,
      align::kRight,
      align::kRight | align::kVCentre,
      align::kCentre | align::kVCentre,
  };
  for (int options : cases) {
    SCOPED_TRACE(options);
    platform::gui::StaticSettings s;
    s.options = options;
    auto label = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, s);
    ASSERT_NE(gt::IdOf(*label), 0u);
    EXPECT_EQ(gt::AlignmentOf(gt::IdOf(*label)), options);
  }
}

TEST_F(Presentation, StaticLetsTheDialogColourShowThrough) {
  dlg_->SetBackground(colour::kPink);
  platform::gui::StaticSettings s;
  // A blank caption leaves no glyph at the label's centre, where the pixel is read.
  s.caption = " ";
  auto label = platform::gui::Static::Create(*dlg_, {0, 0}, {100, 20}, s);
  // The rectangle comes from the real window, and its coordinates are used directly to read a
  // pixel of the dialog.
  const gt::PixelRect r = gt::ClientRect(gt::IdOf(*label));
  EXPECT_EQ(gt::PixelAt(gt::IdOf(*dlg_), r.x + r.width / 2, r.y + r.height / 2),
            (gt::Rgb{255, 0, 255}));
}

TEST_F(Presentation, EntryFieldsPaintTheirBackgroundColour) {
  platform::gui::SleSettings e;
  e.background = colour::kYellow;
  auto sle = platform::gui::Sle::Create(*dlg_, {10, 200}, {200, 24}, e);
  platform::gui::MleSettings m;
  m.foreground = colour::kBlue;
  m.background = colour::kBackground;
  auto mle = platform::gui::Mle::Create(*dlg_, {10, 40}, {200, 120}, m);
  // Set after both fields exist, so their own colours must also survive a later change of the
  // dialog's. A field that let the dialog show through would give pale grey here instead of yellow
  // or white.
  dlg_->SetBackground(colour::kPaleGrey);
  // Well inside each field and right of any text.
  const gt::PixelRect s = gt::ClientRect(gt::IdOf(*sle));
  EXPECT_EQ(gt::PixelAt(gt::IdOf(*dlg_), s.x + s.width - 20, s.y + s.height / 2),
            (gt::Rgb{255, 255, 0}));
  const gt::PixelRect r = gt::ClientRect(gt::IdOf(*mle));
  EXPECT_EQ(gt::PixelAt(gt::IdOf(*dlg_), r.x + r.width / 2, r.y + r.height / 2),
            (gt::Rgb{255, 255, 255}));
}

TEST_F(Presentation, DialogSettingsReachTheWindow) {
  struct Case {
    const char* what;
    DialogSettings s;
    gt::WindowTraits expected;
  };
  DialogSettings square;
  square.task_list = false;
  square.title_bar = false;
  square.min_button = false;
  square.max_button = false;
  // The minimise and maximise buttons stay at their default, which is on, but the expected row has
  // neither: without a title bar there is nowhere to show them.
  DialogSettings box;
  box.always_on_top = true;
  box.title_bar = false;
  box.task_list = false;
  DialogSettings config;
  config.max_button = false;
  config.title = "Kovalo Agent 1.0.5";
  DialogSettings sizeable;
  // A border of 0 is what makes a window resizable; config keeps the default border and is
  // expected not to be.
  sizeable.border = 0;
  // Copied once square is fully set up. Pinning must not alter any trait compared here, so the
  // pinned rows equal those of square and box.
  DialogSettings pinned = square;
  pinned.pinned = true;
  DialogSettings pinned_on_top = box;
  pinned_on_top.pinned = true;
  const Case cases[] = {
      {"pinned", pinned, {"", false, false, false, false, false, false, false}},
      {"pinned on top", pinned_on_top, {"", false, false, true, false, false, false, false}},
      {"square", square, {"", false, false, false, false, false, false, false}},
      {"box", box, {"", false, false, true, false, false, false, false}},
      {"config", config, {"Kovalo Agent 1.0.5", true, true, false, true, false, false, false}},
      {"sizeable", sizeable, {"", true, true, false, true, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Never shown: the traits must already be right on the window as created.
    auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, c.s);
    const gt::WindowTraits t = gt::TraitsOf(gt::IdOf(*d));
    EXPECT_EQ(t.title, c.expected.title);
    EXPECT_EQ(t.title_bar, c.expected.title_bar);
    EXPECT_EQ(t.task_list, c.expected.task_list);
    EXPECT_EQ(t.on_top, c.expected.on_top);
    EXPECT_EQ(t.min_button, c.expected.min_button);
    EXPECT_EQ(t.max_button, c.expected.max_button);
    EXPECT_EQ(t.resizable, c.expected.resizable);
    EXPECT_EQ(t.icon, c.expected.icon);
    d->Destroy();
  }
}

TEST_F(Presentation, TitleInItsCodePageAndTheIconWhenAsked) {
  DialogSettings s;
  // No split is needed here, since n is not a hex digit. The single byte C4 becomes the two bytes
  // C3 84 in the UTF-8 title read back.
  s.title = "Kovalo Agent 1.0.5 \xC4nderung";  // CP1252 capital A umlaut
  s.icon = true;
  auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, s);
  EXPECT_EQ(gt::TraitsOf(gt::IdOf(*d)).title, "Kovalo Agent 1.0.5 \xC3\x84nderung");
  EXPECT_TRUE(gt::TraitsOf(gt::IdOf(*d)).icon);
  d->Destroy();

  // Windows without the icon setting get none, not an application-wide one.
  s.icon = false;
  auto plain = Dialog::Create(nullptr, {0, 0}, {100, 100}, s);
  EXPECT_FALSE(gt::TraitsOf(gt::IdOf(*plain)).icon);
  plain->Destroy();
}

}  // namespace
