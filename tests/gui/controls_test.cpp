// Entry fields, check boxes, push buttons, multi-line edits and tab order,
// driven through the real controls.
#include <gtest/gtest.h>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::DialogTest;
using platform::CodePage;
using platform::gui::CheckBox;
using platform::gui::CheckBoxSettings;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::Mle;
using platform::gui::MleSettings;
using platform::gui::PushButton;
using platform::gui::PushButtonSettings;
using platform::gui::Sle;
using platform::gui::SleSettings;
namespace gt = platform::gui::testing;

// Tests create controls through the public Create calls, act on them with their own setters or
// with simulated input, and compare two views: what the control object reports and what the native
// widget behind IdOf holds. Those that just need a parent use the fixture's dlg_; those that show
// late or destroy a dialog make their own. IdOf gives 0 once the dialog is gone, hence the checks
// against 0 before a widget is read.
class Controls : public DialogTest {};

TEST_F(Controls, SleKeepsAnsiTextWhole) {
  auto sle = Sle::Create(*dlg_, {124, 225}, {336, 20}, SleSettings{});
  struct Case {
    std::string ansi;
    std::string shown;  // UTF-8
  };
  // The left column is Windows-1252: \x80 is the euro sign there, three bytes in UTF-8, which a
  // Latin-1 conversion would get wrong. The empty row comes last, so it also shows that SetData
  // clears the text of the row before.
  const Case cases[] = {
      {"C:\\Daten\\B\xE4ren\\frei.txt", "C:\\Daten\\B\xC3\xA4ren\\frei.txt"},
      {"12345-ABCD", "12345-ABCD"},
      {"\x80 \xDF \xFC", "\xE2\x82\xAC \xC3\x9F \xC3\xBC"},
      {"", ""},
  };
  const gt::NativeId edit = gt::IdOf(*sle);
  ASSERT_NE(edit, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ansi);
    sle->SetData(c.ansi);
    EXPECT_EQ(gt::TextOf(edit), c.shown);
    EXPECT_EQ(sle->GetData(), c.ansi);
  }
}

TEST_F(Controls, SleTypedTextOutsideAnsiBecomesQuestionMarks) {
  auto sle = Sle::Create(*dlg_, {124, 225}, {336, 20}, SleSettings{});
  ASSERT_NE(gt::IdOf(*sle), 0u);
  // The literal is UTF-8 and split because "b" and "c" are hexadecimal digits and would otherwise
  // be read as part of the escape before them.
  gt::TypeText(gt::IdOf(*sle),
               "a\xC5\x82"
               "b\xE4\xB8\xAD"
               "c\xC3\xA4");  // l-stroke, CJK, a-umlaut
  // One question mark stands for one character, not for one byte: the CJK character takes three
  // bytes and still gives a single "?". The a-umlaut exists in the ANSI page and comes back as
  // \xE4.
  EXPECT_EQ(sle->GetData(), "a?b?c\xE4");
}

TEST_F(Controls, SleSettings) {
  SleSettings s;
  s.max_length = 5;
  s.conceal = true;
  // Needed by the tab order check at the end, which expects this field to be left out.
  s.tab_stop = false;
  auto sle = Sle::Create(*dlg_, {0, 0}, {100, 20}, s);
  ASSERT_NE(gt::IdOf(*sle), 0u);
  const gt::EditTraits traits = gt::EditTraitsOf(gt::IdOf(*sle));
  EXPECT_EQ(traits.max_length, 5);
  EXPECT_TRUE(traits.concealed);
  EXPECT_FALSE(traits.read_only);
  // The limit is for typing: a longer stored value is shown and kept whole.
  sle->SetData("1234567");
  EXPECT_EQ(sle->GetData(), "1234567");
  // Six characters, one over the limit of 5, and none of the letters exists in Windows-1252. The
  // code page has to be named both when storing and when reading.
  sle->SetData("\xE6\x9D\x8E\xE9\x9B\xB7 \xD0\xB4\xD0\xBC\xD0\xB8", platform::CodePage::Local);
  EXPECT_EQ(sle->GetData(platform::CodePage::Local),
            "\xE6\x9D\x8E\xE9\x9B\xB7 \xD0\xB4\xD0\xBC\xD0\xB8");

  // A narrow field still takes its whole length.
  SleSettings narrow;
  narrow.max_length = 100;
  auto agent = Sle::Create(*dlg_, {124, 105}, {20, 20}, narrow);
  const std::string hundred(100, '7');
  agent->SetData(hundred);
  EXPECT_EQ(agent->GetData(), hundred);
  // Only the field with a tab stop is visited by Tab.
  EXPECT_EQ(gt::TabOrder(gt::IdOf(*dlg_)), std::vector<gt::NativeId>{gt::IdOf(*agent)});
}

TEST_F(Controls, CheckBoxReportsEveryClickWithItsNewState) {
  CheckBoxSettings s;
  s.caption = "Fehler wiederholt anzeigen";
  s.selection = true;
  auto box = CheckBox::Create(*dlg_, {165, 93}, {150, 40}, s);
  std::vector<bool> reported;
  box->OnSelected([&](bool selected) { reported.push_back(selected); });
  const gt::NativeId widget = gt::IdOf(*box);
  ASSERT_NE(widget, 0u);
  EXPECT_TRUE(box->GetData());
  EXPECT_TRUE(gt::IsChecked(widget));
  EXPECT_EQ(gt::TextOf(widget), "Fehler wiederholt anzeigen");
  gt::Click(widget);
  EXPECT_FALSE(box->GetData());
  gt::Click(widget);
  gt::Click(widget);
  // The box starts selected, so three clicks give false, true, false. A callback that passed the
  // state from before the click would give true, false, true.
  EXPECT_EQ(reported, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(box->GetData());
  EXPECT_FALSE(gt::IsChecked(widget));
}

// The selection is left unset, so this fixes the default of CheckBoxSettings.
TEST_F(Controls, CheckBoxStartsUnselectedWhenAsked) {
  CheckBoxSettings s;
  s.caption = "Info anzeigen";
  auto box = CheckBox::Create(*dlg_, {335, 93}, {150, 40}, s);
  EXPECT_FALSE(box->GetData());
}

TEST_F(Controls, PushButtonActivates) {
  PushButtonSettings s;
  s.caption = "Speichern";
  auto button = PushButton::Create(*dlg_, {24, 16}, {100, 32}, s);
  int activations = 0;
  button->OnActivate([&] { ++activations; });
  const gt::NativeId widget = gt::IdOf(*button);
  ASSERT_NE(widget, 0u);
  EXPECT_EQ(gt::TextOf(widget), "Speichern");
  gt::Click(widget);
  gt::Click(widget);
  EXPECT_EQ(activations, 2);
}

TEST_F(Controls, CallbackMayDestroyItsOwnDialog) {
  // "Dienst beenden" and friends take the window down from inside a click.
  auto other = Dialog::Create(nullptr, {20, 20}, {200, 100}, DialogSettings{});
  other->Show();
  auto button = PushButton::Create(*other, {0, 0}, {100, 32}, {});
  // Destroy runs while the button's own click is still being handled, so neither the button nor
  // the dialog may be touched by that handling as if it still existed.
  button->OnActivate([&] { other->Destroy(); });
  ASSERT_NE(gt::IdOf(*button), 0u);
  gt::Click(gt::IdOf(*button));
  EXPECT_FALSE(other->Exists());
  // Exists() must be false straight after the click, but the native ids are read after settling,
  // which leaves room for widgets that are deleted once the click has unwound.
  gt::Settle();
  EXPECT_EQ(gt::IdOf(*button), 0u);
  EXPECT_EQ(gt::IdOf(*other), 0u);
}

TEST_F(Controls, MleShowsCrLfLinesInItsCodePage) {
  MleSettings s;
  s.word_wrap = false;
  s.editable = false;
  s.font = "8.Courier";
  auto mle = Mle::Create(*dlg_, {10, 38}, {400, 200}, s);
  const gt::NativeId edit = gt::IdOf(*mle);
  ASSERT_NE(edit, 0u);
  const gt::EditTraits traits = gt::EditTraitsOf(edit);
  EXPECT_TRUE(traits.read_only);
  EXPECT_FALSE(traits.word_wrap);
  EXPECT_TRUE(gt::FontOf(edit).fixed_pitch);

  // \x84 is an a-umlaut in the OEM page but a low quotation mark in Windows-1252, so a mixed-up
  // code page shows. CR LF reads back as LF, and the blank line stays as two in a row.
  mle->SetData("erste\r\nzweite \x84\r\n\r\nvierte", CodePage::Oem);
  EXPECT_EQ(gt::TextOf(edit), "erste\nzweite \xC3\xA4\n\nvierte");
  mle->SetData("eins \xE4\r\nzwei");
  EXPECT_EQ(gt::TextOf(edit), "eins \xC3\xA4\nzwei");
}

// Default settings are used on purpose: they have to mean editable and wrapped.
TEST_F(Controls, MleWrapsAndEditsWhenAsked) {
  auto mle = Mle::Create(*dlg_, {10, 38}, {400, 200}, MleSettings{});
  ASSERT_NE(gt::IdOf(*mle), 0u);
  const gt::EditTraits traits = gt::EditTraitsOf(gt::IdOf(*mle));
  EXPECT_FALSE(traits.read_only);
  EXPECT_TRUE(traits.word_wrap);
}

TEST_F(Controls, MleScrollsSoThatTheLineComesFirst) {
  MleSettings s;
  s.word_wrap = false;
  s.editable = false;
  auto mle = Mle::Create(*dlg_, {10, 38}, {400, 200}, s);
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  mle->SetData(text);
  ASSERT_NE(gt::IdOf(*mle), 0u);
  for (int line : {40, 1, 120}) {
    SCOPED_TRACE(line);
    mle->ScrollToLine(line);
    EXPECT_EQ(gt::FirstVisibleLine(gt::IdOf(*mle)), line);
  }
}

TEST_F(Controls, ScrollAskedBeforeTheWindowIsShownHolds) {
  auto hidden = Dialog::Create(nullptr, {20, 20}, {496, 278}, DialogSettings{});
  MleSettings s;
  s.word_wrap = false;
  auto mle = Mle::Create(*hidden, {10, 38}, {400, 200}, s);
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  mle->SetData(text);
  // The dialog has not been shown yet, so the request has to outlast the layout that comes with
  // Show().
  mle->ScrollToLine(30);
  hidden->Show();
  ASSERT_NE(gt::IdOf(*mle), 0u);
  EXPECT_EQ(gt::FirstVisibleLine(gt::IdOf(*mle)), 30);
  hidden->Destroy();
}

TEST_F(Controls, TabOrderIsCreationOrderAmongTabStops) {
  // Fields, a label and a check box without tab stop, then buttons, as the
  // configuration window builds them.
  std::vector<gt::NativeId> stops;
  for (double y : {225.0, 195.0, 165.0}) {
    // The returned handle is dropped at the end of the statement, so the comparison below relies
    // on the dialog keeping the widget alive.
    stops.push_back(gt::IdOf(*Sle::Create(*dlg_, {124, y}, {336, 20}, SleSettings{})));
  }
  platform::gui::Static::Create(*dlg_, {12, 135}, {100, 20}, {});
  // Left at its defaults, which for a check box include no tab stop, unlike entry fields and push
  // buttons.
  CheckBoxSettings cb;
  CheckBox::Create(*dlg_, {165, 93}, {150, 40}, cb);
  // The right button is created before the left one, so an order taken from positions would fail.
  stops.push_back(gt::IdOf(*PushButton::Create(*dlg_, {248, 56}, {100, 32}, {})));
  stops.push_back(gt::IdOf(*PushButton::Create(*dlg_, {24, 56}, {100, 32}, {})));
  EXPECT_EQ(gt::TabOrder(gt::IdOf(*dlg_)), stops);
}

TEST_F(Controls, ControlsOnADestroyedDialogAreIgnored) {
  auto gone = Dialog::Create(nullptr, {20, 20}, {200, 100}, DialogSettings{});
  gone->Destroy();
  auto sle = Sle::Create(*gone, {0, 0}, {100, 20}, SleSettings{});
  // The text is dropped, not kept in the object: GetData() stays empty, while Bounds() still gives
  // the rectangle passed to Create.
  sle->SetData("x");
  EXPECT_EQ(sle->GetData(), "");
  EXPECT_EQ(gt::IdOf(*sle), 0u);
  EXPECT_EQ(sle->Bounds(), (platform::gui::Rect{{0, 0}, {100, 20}}));
}

}  // namespace
