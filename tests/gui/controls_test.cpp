// Entry fields, check boxes, push buttons, multi-line edits and tab order,
// driven through the real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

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
using platform::gui::qt::WidgetOf;

class Controls : public DialogTest {};

TEST_F(Controls, SleKeepsAnsiTextWhole) {
  auto sle = Sle::Create(*dlg_, {124, 225}, {336, 20}, SleSettings{});
  struct Case {
    std::string ansi;
    QString shown;
  };
  const Case cases[] = {
      {"C:\\Daten\\B\xE4ren\\frei.txt", QString::fromUtf8("C:\\Daten\\Bären\\frei.txt")},
      {"12345-ABCD", QStringLiteral("12345-ABCD")},
      {"\x80 \xDF \xFC", QString::fromUtf8("€ ß ü")},
      {"", QString()},
  };
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(*sle));
  ASSERT_NE(edit, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ansi);
    sle->SetData(c.ansi);
    EXPECT_EQ(edit->text(), c.shown);
    EXPECT_EQ(sle->GetData(), c.ansi);
  }
}

TEST_F(Controls, SleTypedTextOutsideAnsiBecomesQuestionMarks) {
  auto sle = Sle::Create(*dlg_, {124, 225}, {336, 20}, SleSettings{});
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(*sle));
  ASSERT_NE(edit, nullptr);
  edit->setText(QString::fromUtf8("a\u0142b\u4e2dc\u00e4"));  // l-stroke, CJK, a-umlaut
  EXPECT_EQ(sle->GetData(), "a?b?c\xE4");
}

TEST_F(Controls, SleSettings) {
  SleSettings s;
  s.max_length = 5;
  s.conceal = true;
  s.tab_stop = false;
  auto sle = Sle::Create(*dlg_, {0, 0}, {100, 20}, s);
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(*sle));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 5);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(edit->focusPolicy() & Qt::TabFocus, 0);
  sle->SetData("1234567");
  EXPECT_EQ(sle->GetData(), "12345");

  // A narrow field still takes its whole length.
  SleSettings narrow;
  narrow.max_length = 100;
  auto agent = Sle::Create(*dlg_, {124, 105}, {20, 20}, narrow);
  const std::string hundred(100, '7');
  agent->SetData(hundred + "8");
  EXPECT_EQ(agent->GetData(), hundred);
}

TEST_F(Controls, CheckBoxReportsEveryClickWithItsNewState) {
  CheckBoxSettings s;
  s.caption = "Fehler wiederholt anzeigen";
  s.selection = true;
  auto box = CheckBox::Create(*dlg_, {165, 93}, {150, 40}, s);
  std::vector<bool> reported;
  box->OnSelected([&](bool selected) { reported.push_back(selected); });
  auto* widget = qobject_cast<QCheckBox*>(WidgetOf(*box));
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(box->GetData());
  EXPECT_EQ(widget->text(), QStringLiteral("Fehler wiederholt anzeigen"));
  widget->click();
  EXPECT_FALSE(box->GetData());
  widget->click();
  widget->click();
  EXPECT_EQ(reported, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(box->GetData());
}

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
  auto* widget = qobject_cast<QPushButton*>(WidgetOf(*button));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), QStringLiteral("Speichern"));
  widget->click();
  widget->click();
  EXPECT_EQ(activations, 2);
}

TEST_F(Controls, CallbackMayDestroyItsOwnDialog) {
  // "Dienst beenden" and friends take the window down from inside a click.
  auto other = Dialog::Create(nullptr, {20, 20}, {200, 100}, DialogSettings{});
  other->Show();
  auto button = PushButton::Create(*other, {0, 0}, {100, 32}, {});
  button->OnActivate([&] { other->Destroy(); });
  QPointer<QWidget> widget = WidgetOf(*button);
  ASSERT_FALSE(widget.isNull());
  qobject_cast<QPushButton*>(widget.data())->click();
  EXPECT_FALSE(other->Exists());
  kovalo::testing::RunDeferredDeletes();
  EXPECT_TRUE(widget.isNull());
  EXPECT_EQ(WidgetOf(*other), nullptr);
}

TEST_F(Controls, MleShowsCrLfLinesInItsCodePage) {
  MleSettings s;
  s.word_wrap = false;
  s.editable = false;
  s.font = "8.Courier";
  auto mle = Mle::Create(*dlg_, {10, 38}, {400, 200}, s);
  auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(*mle));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(QFontInfo(edit->font()).fixedPitch());

  mle->SetData("erste\r\nzweite \x84\r\n\r\nvierte", CodePage::Oem);
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("erste\nzweite ä\n\nvierte"));
  EXPECT_EQ(edit->document()->blockCount(), 4);
  mle->SetData("eins \xE4\r\nzwei");
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("eins ä\nzwei"));
}

TEST_F(Controls, MleWrapsAndEditsWhenAsked) {
  auto mle = Mle::Create(*dlg_, {10, 38}, {400, 200}, MleSettings{});
  auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(*mle));
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->isReadOnly());
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(Controls, MleScrollsSoThatTheLineComesFirst) {
  MleSettings s;
  s.word_wrap = false;
  s.editable = false;
  auto mle = Mle::Create(*dlg_, {10, 38}, {400, 200}, s);
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  mle->SetData(text);
  auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(*mle));
  ASSERT_NE(edit, nullptr);
  const auto first_shown = [&] { return edit->cursorForPosition(QPoint(4, 4)).block().text(); };
  for (int line : {40, 1, 120}) {
    SCOPED_TRACE(line);
    mle->ScrollToLine(line);
    EXPECT_EQ(first_shown(), QStringLiteral("Zeile %1").arg(line));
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
  mle->ScrollToLine(30);
  hidden->Show();
  auto* edit = qobject_cast<QPlainTextEdit*>(WidgetOf(*mle));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->cursorForPosition(QPoint(4, 4)).block().text(), QStringLiteral("Zeile 30"));
  hidden->Destroy();
}

TEST_F(Controls, TabOrderIsCreationOrderAmongTabStops) {
  // Fields, two check boxes without tab stop, then buttons, as the
  // configuration window builds them.
  std::vector<QWidget*> stops;
  for (double y : {225.0, 195.0, 165.0}) {
    stops.push_back(WidgetOf(*Sle::Create(*dlg_, {124, y}, {336, 20}, SleSettings{})));
  }
  auto label = platform::gui::Static::Create(*dlg_, {12, 135}, {100, 20}, {});
  CheckBoxSettings cb;
  auto box = CheckBox::Create(*dlg_, {165, 93}, {150, 40}, cb);
  stops.push_back(WidgetOf(*PushButton::Create(*dlg_, {248, 56}, {100, 32}, {})));
  stops.push_back(WidgetOf(*PushButton::Create(*dlg_, {24, 56}, {100, 32}, {})));

  EXPECT_EQ(WidgetOf(*label)->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(WidgetOf(*box)->focusPolicy() & Qt::TabFocus, 0);
  // Walk the focus chain from the first field, skipping what tab skips.
  std::vector<QWidget*> walked;
  QWidget* w = stops.front();
  do {
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->window() == WidgetOf(*dlg_)) {
      walked.push_back(w);
    }
    w = w->nextInFocusChain();
  } while (w != stops.front() && walked.size() < 20);
  EXPECT_EQ(walked, stops);
}

TEST_F(Controls, ControlsOnADestroyedDialogAreIgnored) {
  auto gone = Dialog::Create(nullptr, {20, 20}, {200, 100}, DialogSettings{});
  gone->Destroy();
  auto sle = Sle::Create(*gone, {0, 0}, {100, 20}, SleSettings{});
  sle->SetData("x");
  EXPECT_EQ(sle->GetData(), "");
  EXPECT_EQ(WidgetOf(*sle), nullptr);
  EXPECT_EQ(sle->Bounds(), (platform::gui::Rect{{0, 0}, {100, 20}}));
}

}  // namespace
