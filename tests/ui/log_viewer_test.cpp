// The log viewer: line-break normalising, the missing-file message and the
// real viewer window, driven from the event loop it runs itself.
#include <QFontInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include "agent/ui/help.h"
#include "agent/ui/log_viewer.h"
#include "tests/ui/ui_fixture.h"

namespace {

using kovalo::FILEPATH;
using kovalo::MINI_EDIT_K;
using kovalo::WINDOWSUMBRUCH;
using kovalo::testing::FakeOpener;
using kovalo::testing::ProgramRectOf;
using kovalo::testing::ShownWindow;
using kovalo::testing::WhenReady;
using kovalo::testing::WriteBytes;
using platform::gui::Rect;

// Any mix and number of CR and LF in a row counts as one run: the four break characters in
// "ab\n\r\r\n" give a single CR LF. Runs at the start or end are folded, not trimmed away, and
// blanks, tabs and bytes such as \xE4 pass through unchanged.
TEST(WINDOWSUMBRUCH, EveryRunOfBreaksBecomesOneCrLf) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\r\n\r\nb", "a\r\nb"},
      {"a\n\n\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"\nab", "\r\nab"},
      {"ab\r\n", "ab\r\n"},
      {"ab\n\r\r\n", "ab\r\n"},
      {"a\n\rb", "a\r\nb"},
      {"keine Umbrueche \t \xE4", "keine Umbrueche \t \xE4"},
      {"", ""},
      {"\r\n", "\r\n"},
      {"x\r\ny\r\nz", "x\r\ny\r\nz"},
  };
  for (const Case& c : cases) {
    // PrintToString shows the breaks as escapes, so that a failing case can be told from its
    // neighbours.
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(WINDOWSUMBRUCH(c.in), c.out);
  }
}

// The call under test returns only once its window is closed. So each test first registers with
// WhenReady what is to happen in the window, then makes the call, and the registered step must end
// by closing the window.
class LogViewer : public kovalo::testing::UiTest {
 protected:
  // The message box of a missing file: its text and title, then closed.
  struct Seen {
    QString text;
    QString title;
    // Tells a box that came with an empty text from no box at all.
    bool came = false;
  };
  // Returns before the box exists; the answer is given later, from inside the call under test.
  // `seen` is held by reference and must outlive that call.
  static void AnswerMessageBox(Seen& seen) {
    // The cast gives null both when nothing modal is active and when the modal window is of
    // another kind, so only a real message box is answered.
    WhenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
              [&seen] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                // Text and title are copied before accept(), which ends the box and lets the
                // waiting call return.
                seen = {box->text(), box->windowTitle(), true};
                box->accept();
              });
  }
  // Searches all descendants and compares the whole caption, so a mnemonic "&" in it would prevent
  // a match. Returns null if there is no such button.
  static QPushButton* ButtonOf(QWidget& window, const QString& caption) {
    for (auto* b : window.findChildren<QPushButton*>()) {
      if (b->text() == caption) return b;
    }
    return nullptr;
  }
};

TEST_F(LogViewer, MissingOrBlankFileNameShowsTheMessageAndNoViewer) {
  const std::string missing = FILEPATH + "upload.log";
  // A path this test never writes, an empty name and one of white space only. The message must
  // quote each exactly as given, tabs and breaks included.
  for (const std::string& name : {missing, std::string(), std::string(" \t\r\n")}) {
    SCOPED_TRACE(testing::PrintToString(name));
    Seen seen;
    AnswerMessageBox(seen);
    EXPECT_EQ(MINI_EDIT_K(name, "Agent Requestlog", std::nullopt, 1, nullptr), "");
    EXPECT_TRUE(seen.came);
    EXPECT_EQ(seen.text,
              QString::fromStdString("Die Datei: " + name + " wurde noch nicht generiert."));
    EXPECT_EQ(seen.title, QStringLiteral("Hinweis:942"));
    kovalo::testing::SettleWindows();
    EXPECT_EQ(ShownWindow("Agent Requestlog"), nullptr);
  }
}

TEST_F(LogViewer, ShowsTheFileReadOnlyUnwrappedAtTheFirstLine) {
  // Mixes a bare LF, three CR LF in a row and a lone CR, with umlauts as single bytes. In the
  // editor each run must have become one line break.
  std::string log = "Request:\nkind = agup\r\n\r\n\r\nB\xE4ren & S\xF6hne\r";
  // Long in both directions, so that the wrap mode and the scroll position make a difference.
  for (int i = 1; i <= 200; ++i) log += "zeile " + std::to_string(i) + std::string(300, '.') + "\n";
  const std::string file = FILEPATH + "download.log";
  ASSERT_TRUE(WriteBytes(file, log));

  // Hides the fixture's Seen within this test. The defaults of wrap and scroll differ from the
  // expected values, so a field that was never filled in fails its check.
  struct Seen {
    bool came = false;
    QString text;
    bool read_only = false;
    QPlainTextEdit::LineWrapMode wrap = QPlainTextEdit::WidgetWidth;
    bool fixed_pitch = false;
    int scroll = -1;
    bool modal = false;
    Rect edit, ende, hilfe;
  } seen;
  WhenReady([] { return ShownWindow("Agent Requestlog") != nullptr; },
            [&seen] {
              QWidget* viewer = ShownWindow("Agent Requestlog");
              auto* edit = viewer->findChild<QPlainTextEdit*>();
              // A failed ASSERT leaves only this lambda, not the test. `came` is set after it, so
              // the test body stops at its own check of `came`.
              ASSERT_NE(edit, nullptr);
              seen.came = true;
              seen.text = edit->toPlainText();
              seen.read_only = edit->isReadOnly();
              seen.wrap = edit->lineWrapMode();
              seen.fixed_pitch = QFontInfo(edit->font()).fixedPitch();
              seen.scroll = edit->verticalScrollBar()->value();
              seen.modal = viewer->windowModality() == Qt::ApplicationModal;
              seen.edit = ProgramRectOf(*edit);
              QPushButton* ende = ButtonOf(*viewer, "Ende");
              QPushButton* hilfe = ButtonOf(*viewer, "Hilfe");
              ASSERT_NE(ende, nullptr);
              ASSERT_NE(hilfe, nullptr);
              seen.ende = ProgramRectOf(*ende);
              seen.hilfe = ProgramRectOf(*hilfe);
              // Comes last: everything needed from the widgets has been copied by now, and the
              // click ends the viewer.
              ende->click();
            });
  EXPECT_EQ(MINI_EDIT_K(file, "Agent Requestlog", std::nullopt, 1, nullptr), "");

  ASSERT_TRUE(seen.came);
  // toPlainText() separates lines with a plain \n, so no CR is expected here even though the
  // normalised text has CR LF.
  QString expected = QString::fromUtf8("Request:\nkind = agup\nBären & Söhne\n");
  for (int i = 1; i <= 200; ++i) {
    expected += QStringLiteral("zeile %1").arg(i) + QString(300, QLatin1Char('.')) + '\n';
  }
  EXPECT_EQ(seen.text, expected);
  EXPECT_TRUE(seen.read_only);
  EXPECT_EQ(seen.wrap, QPlainTextEdit::NoWrap);
  EXPECT_TRUE(seen.fixed_pitch);
  EXPECT_EQ(seen.scroll, 0);
  EXPECT_TRUE(seen.modal);
  // y counts upwards from the bottom edge: the buttons reach from 7 to 27 and the editor starts
  // above them at 38. Ende ends at x 90, Hilfe starts at 108.
  EXPECT_EQ(seen.edit, (Rect{{10, 38}, {995, 640}}));
  EXPECT_EQ(seen.ende, (Rect{{10, 7}, {80, 20}}));
  EXPECT_EQ(seen.hilfe, (Rect{{108, 7}, {80, 20}}));
  kovalo::testing::SettleWindows();
  EXPECT_EQ(ShownWindow("Agent Requestlog"), nullptr);
}

TEST_F(LogViewer, TheLogButtonsShowTheLastExchangeThenTheJournalNewestFirst) {
  ASSERT_TRUE(WriteBytes(FILEPATH + "download.log", "Frage:\r\nanf=agdn\r\nAntwort:\r\nok\r\n"));
  // One entry is about an upload. The download view must leave it out, keep the general Agent
  // entry and turn the order round.
  ASSERT_TRUE(WriteBytes(FILEPATH + kovalo::kJournalName,
                         "16.12.2026 08:00:00 Agent    gestartet\r\n"
                         "16.12.2026 08:00:05 Download empfangen: [a.txt]\r\n"
                         "16.12.2026 08:00:06 Upload   gesendet: [frei.txt]\r\n"
                         "16.12.2026 08:00:20 Download keine Antwort: Verbindung abgelehnt\r\n"));
  QString text;
  WhenReady([] { return ShownWindow("Agent Requestlog") != nullptr; },
            [&text] {
              QWidget* viewer = ShownWindow("Agent Requestlog");
              text = viewer->findChild<QPlainTextEdit*>()->toPlainText();
              ButtonOf(*viewer, "Ende")->click();
            });
  kovalo::ShowExchangeLog("download.log", kovalo::JournalTopic::kDownload, nullptr);
  EXPECT_EQ(text, QString::fromUtf8("Frage:\nanf=agdn\nAntwort:\nok\n" + std::string(35, '=') +
                                    "\nJournal (journal.log), neueste Einträge zuerst:\n"
                                    "16.12.2026 08:00:20 Download keine Antwort: Verbindung "
                                    "abgelehnt\n"
                                    "16.12.2026 08:00:05 Download empfangen: [a.txt]\n"
                                    "16.12.2026 08:00:00 Agent    gestartet\n"));

  // No upload yet: the message of a missing log, as before.
  Seen seen;
  AnswerMessageBox(seen);
  // The journal does hold an Upload entry, but without upload.log the message comes instead of a
  // viewer.
  kovalo::ShowExchangeLog("upload.log", kovalo::JournalTopic::kUpload, nullptr);
  EXPECT_TRUE(seen.came);
  EXPECT_EQ(seen.text, QString::fromStdString("Die Datei: " + FILEPATH +
                                              "upload.log wurde noch nicht generiert."));
  kovalo::testing::SettleWindows();
  EXPECT_EQ(ShownWindow("Agent Requestlog"), nullptr);
}

TEST_F(LogViewer, ScrollsToTheAskedLine) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  int first_shown = -1;
  WhenReady([] { return ShownWindow("Lang") != nullptr; },
            [&first_shown] {
              QWidget* viewer = ShownWindow("Lang");
              auto* edit = viewer->findChild<QPlainTextEdit*>();
              const QTextCursor top = edit->cursorForPosition(QPoint(4, 4));
              first_shown = top.blockNumber() + 1;
              viewer->close();  // a close request ends the viewer as well
            });
  MINI_EDIT_K(std::nullopt, "Lang", text, 120, nullptr);
  EXPECT_EQ(first_shown, 120);
}

TEST_F(LogViewer, WithoutArgumentsAnEmptyEditor) {
  // The start value shows that the empty text was really read from the editor.
  QString title, text = QStringLiteral("unset");
  WhenReady([] { return ShownWindow("Editor") != nullptr; },
            [&] {
              QWidget* viewer = ShownWindow("Editor");
              title = viewer->windowTitle();
              text = viewer->findChild<QPlainTextEdit*>()->toPlainText();
              ButtonOf(*viewer, "Ende")->click();
            });
  // Leaving the name out is not the same as passing an empty one: an empty name brings the
  // missing-file message, no name opens the viewer.
  EXPECT_EQ(MINI_EDIT_K(), "");
  EXPECT_EQ(title, QStringLiteral("Editor"));
  EXPECT_EQ(text, QString());
}

TEST_F(LogViewer, HilfeAsksForTheTitleAsTopicAndLeavesTheViewerOpen) {
  const FakeOpener opener;
  bool still_open = false;
  WhenReady([] { return ShownWindow("Agent Requestlog") != nullptr; },
            [&still_open] {
              QWidget* viewer = ShownWindow("Agent Requestlog");
              ButtonOf(*viewer, "Hilfe")->click();
              // Read between the two clicks, since Ende closes the viewer.
              still_open = viewer->isVisible();
              ButtonOf(*viewer, "Ende")->click();
            });
  MINI_EDIT_K(std::nullopt, "Agent Requestlog", "text", 1, nullptr);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(opener.Calls(), FakeOpener::Call({kovalo::HelpAddress("Agent Requestlog")}));
  // The line above takes its expected value from HelpAddress itself; this one pins the literal
  // query, lower-cased and with the blank as "+".
  EXPECT_TRUE(opener.Calls().find("?t=agent+requestlog") != std::string::npos);
}

// A journal of an earlier version (the service's code page) and one of this
// version (UTF-8) read alike in the viewer, and a local name in a script the
// service's code page lacks is shown whole, beside the log's own umlauts.
TEST_F(LogViewer, OldAndNewJournalsShowTheirUmlautsAndNamesInAnyScript) {
  ASSERT_TRUE(WriteBytes(FILEPATH + "upload.log",
                         "Frage:\r\nobj=B\xE4renh\xFC"
                         "tte\r\n"));
  // The literal is split because a hex escape takes in all hex digits after it, and the f of "ft"
  // is one.
  ASSERT_TRUE(WriteBytes(FILEPATH + kovalo::kOlderJournalName,
                         "16.12.2026 08:00:00 Upload   alt: Schl\xFCssel gepr\xFC"
                         "ft\r\n"));
  ASSERT_TRUE(WriteBytes(FILEPATH + kovalo::kJournalName,
                         "16.12.2026 08:00:05 Upload   neu: Schl\xC3\xBCssel gepr\xC3\xBC"
                         "ft\r\n"
                         "16.12.2026 08:00:09 Upload   gesendet: [/home/\xD0\xB4\xD0\xBC"
                         "\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9/frei.txt]\r\n"));
  QString text;
  WhenReady([] { return ShownWindow("Agent Requestlog") != nullptr; },
            [&text] {
              QWidget* viewer = ShownWindow("Agent Requestlog");
              text = viewer->findChild<QPlainTextEdit*>()->toPlainText();
              ButtonOf(*viewer, "Ende")->click();
            });
  kovalo::ShowExchangeLog("upload.log", kovalo::JournalTopic::kUpload, nullptr);
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("Frage:\nobj=Bärenhütte\n"))) << text.toStdString();
  // Entries of both journals form one list, newest first: 08:00:09 and 08:00:05 from the current
  // file, then 08:00:00 from the older one.
  EXPECT_TRUE(text.endsWith(
      QString::fromUtf8("16.12.2026 08:00:09 Upload   gesendet: [/home/дмитрий/frei.txt]\n"
                        "16.12.2026 08:00:05 Upload   neu: Schlüssel geprüft\n"
                        "16.12.2026 08:00:00 Upload   alt: Schlüssel geprüft\n")))
      << text.toStdString();
}

}  // namespace
