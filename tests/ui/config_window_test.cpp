// The configuration window, driven through its real widgets from inside the
// event loop it runs itself: each test schedules its steps before calling
// Konfigfenster and ends with a close request.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "agent/state/config_file.h"
#include "agent/ui/config_window.h"
#include "agent/ui/help.h"
#include "platform/files.h"
#include "platform/gui/dialog.h"
#include "platform/instance_lock.h"
#include "tests/ui/ui_fixture.h"

namespace {

using kovalo::aConf;
using kovalo::FILEPATH;
using kovalo::Konfigfenster;
using kovalo::testing::FakeOpener;
using kovalo::testing::ProgramRectOf;
using kovalo::testing::ReadBytes;
using kovalo::testing::ShownWindow;
using kovalo::testing::WhenReady;
using kovalo::testing::WriteBytes;
using platform::gui::Rect;

// Checks the layout, the shown values and the effect of the buttons of a modal window by operating
// its widgets. A test first queues its steps through WithWindow, then enters Konfigfenster, whose
// event loop runs them; the queued close lets that call return, and results carried out in
// captured locals are checked afterwards. Helpers find the window by title and its controls by
// position or caption. The tests share process-wide state (aConf, the flags and counters in
// kovalo, config.ini below FILEPATH), so values a test depends on must be set before the window
// opens.
const QString kTitle = QStringLiteral("Kovalo Agent 1.0.5");

// Compares the start of the title, as test mode appends " TESTBETRIEB" to it. Hidden windows do
// not count, so a closed window is no longer found even if its widget still exists.
QWidget* ConfigWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle().startsWith(kTitle)) return w;
  }
  return nullptr;
}

// The entry field whose lower edge is at `y` (program coordinates).
QLineEdit* FieldAt(QWidget& window, double y) {
  // The comparison is exact: a field moved by a fraction of a unit is not found. The y values 225,
  // 195, 165, 135 and 105 serve as the fields' names throughout the tests, so moving a row means
  // changing them everywhere.
  for (auto* e : window.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    if (ProgramRectOf(*e).pos.y == y) return e;
  }
  return nullptr;
}

// A caption as shown: the "&" of an access key is not.
QString Shown(QString caption) {
  // The parameter is a copy, so the widget keeps its access key; "&Hilfe" comes back as "Hilfe".
  return caption.remove(QLatin1Char('&'));
}

// The widget type is part of the search: "Download Ordner" is the caption of both a label and a
// button, and W decides which of them is found. Returns the first match, or null when there is
// none.
template <class W>
W* Captioned(QWidget& window, const QString& caption) {
  for (auto* w : window.findChildren<W*>(Qt::FindDirectChildrenOnly)) {
    if (Shown(w->text()) == caption) return w;
  }
  return nullptr;
}

// Takes the caption as UTF-8. The three path choosers share the caption "...", so this can reach
// only the first of them.
QPushButton* ButtonOf(QWidget& window, const char* caption) {
  return Captioned<QPushButton>(window, QString::fromUtf8(caption));
}

// Runs `steps` inside the open window, then asks it to close, dropping
// edits not saved when the window asks about them.
void WithWindow(std::function<void(QWidget&)> steps) {
  // WithWindow returns before the steps run, hence the move of `steps` into the callback. Locals
  // that a test captures by reference are still alive then, because the test is waiting inside
  // Konfigfenster.
  WhenReady([] { return ConfigWindow() != nullptr; },
            [steps = std::move(steps)] {
              QWidget* window = ConfigWindow();
              steps(*window);
              // Has to be queued before close(): the question about unsaved edits runs an event
              // loop of its own inside close(), and this timer fires there to click No. When
              // nothing was asked, it finds no message box and does nothing.
              QTimer::singleShot(0, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                  box->button(QMessageBox::No)->click();
                }
              });
              window->close();
            });
}

// Call this before the click that opens the box, since that click does not return until the box is
// answered. It only queues the answer, so `text` and `title` must outlive the event loop that
// delivers it.
void AnswerMessageBox(QString& text, QString& title) {
  WhenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
            [&text, &title] {
              auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
              text = box->text();
              title = box->windowTitle();
              box->accept();
            });
}

// Answers every question box with `answer` while it lives, and keeps what
// each asked.
class QuestionAnswerer {
 public:
  // Polls every 10 ms, so it also reaches boxes opened from within a click that is still running.
  // A box without the `answer` button is left alone. The callback holds `this`, and the connection
  // ends with timer_.
  explicit QuestionAnswerer(QMessageBox::StandardButton answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->button(answer) == nullptr) return;
      // The text is taken before the click, because the click ends the box.
      questions_.push_back(box->text());
      box->button(answer)->click();
    });
    timer_.start(10);
  }
  const std::vector<QString>& Questions() const { return questions_; }

 private:
  QTimer timer_;
  std::vector<QString> questions_;
};

class ConfigWindowTest : public kovalo::testing::UiTest {
 protected:
  // Brings the file and aConf to the same state before the window opens; the bytes are written as
  // given, so a test chooses encoding and line ends. The ASSERT leaves this function only, not the
  // test that called it.
  void UseConfig(const std::string& ini) {
    ASSERT_TRUE(WriteBytes(FILEPATH + "config.ini", ini));
    aConf = kovalo::READ_CONFIG(nullptr);
  }
};

TEST_F(ConfigWindowTest, GeometryOfEveryControl) {
  struct Expected {
    const char* what;
    Rect bounds;
  };
  // Bounds are {{x, y of the lower edge}, {width, height}}, with y growing upwards: the first row
  // is at 225 and each row below it is 30 less. Labels end at x = 12 + 100 = 112, 12 before the
  // fields at 124.
  const Expected labels[] = {
      {"Lizenzschluessel", {{12, 225}, {100, 20}}},  {"Upload Belegungen", {{12, 195}, {100, 20}}},
      {"Upload Objektinfo", {{12, 165}, {100, 20}}}, {"Download Ordner", {{12, 135}, {100, 20}}},
      {"Agent Nummer", {{12, 105}, {100, 20}}},
  };
  const Rect fields[] = {{{124, 225}, {336, 20}},
                         {{124, 195}, {336, 20}},
                         {{124, 165}, {336, 20}},
                         {{124, 135}, {336, 20}},
                         {{124, 105}, {20, 20}}};
  const Expected boxes[] = {{"Fehler wiederholt anzeigen", {{165, 93}, {170, 40}}},
                            {"Info anzeigen", {{335, 93}, {150, 40}}}};
  // Four columns, 112 apart (100 wide and a gap of 12), in two rows at y = 56 and 16. The last
  // column ends at 360 + 100 = 460, the same right edge as the long fields at 124 + 336.
  const Expected buttons[] = {
      {"Reset Error", {{248, 56}, {100, 32}}},  {"Download Ordner", {{24, 56}, {100, 32}}},
      {"Daten Ordner", {{136, 56}, {100, 32}}}, {"Dienst beenden", {{360, 16}, {100, 32}}},
      {"Speichern", {{24, 16}, {100, 32}}},     {"Upload LOG", {{136, 16}, {100, 32}}},
      {"Download LOG", {{248, 16}, {100, 32}}}, {"Hilfe", {{360, 56}, {100, 32}}},
  };
  // The checks below sit in a callback; without this flag the test would pass if the callback
  // never ran.
  bool ran = false;
  WithWindow([&](QWidget& window) {
    ran = true;
    for (const Expected& e : labels) {
      SCOPED_TRACE(e.what);
      auto* label = Captioned<QLabel>(window, QString::fromUtf8(e.what));
      // A failed ASSERT here leaves the lambda only. WithWindow still closes the window after it,
      // so Konfigfenster returns instead of hanging the test.
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(ProgramRectOf(*label), e.bounds);
      EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    }
    const auto edits = window.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(edits.size(), 5);
    for (const Rect& r : fields) {
      SCOPED_TRACE(r.pos.y);
      QLineEdit* e = FieldAt(window, r.pos.y);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(ProgramRectOf(*e), r);
    }
    for (const Expected& e : boxes) {
      SCOPED_TRACE(e.what);
      auto* box = Captioned<QCheckBox>(window, QString::fromUtf8(e.what));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(ProgramRectOf(*box), e.bounds);
    }
    // The eight described buttons, the choosers of the three path fields and
    // the help on this computer.
    EXPECT_EQ(window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size(), 12);
    for (const Expected& e : buttons) {
      SCOPED_TRACE(e.what);
      QPushButton* b = ButtonOf(window, e.what);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(ProgramRectOf(*b), e.bounds);
    }
    EXPECT_EQ(window.frameGeometry().size(), QSize(496, 278));
    EXPECT_EQ(window.font().pointSize(), 8);
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    // Being the active modal widget means that the window really blocks the others, beyond having
    // the modality set.
    EXPECT_EQ(QApplication::activeModalWidget(), &window);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());  // not resizable
  });
  Konfigfenster(nullptr);
  EXPECT_TRUE(ran);
  kovalo::testing::SettleWindows();
  EXPECT_EQ(ConfigWindow(), nullptr);
}

TEST_F(ConfigWindowTest, EveryCaptionShowsWhole) {
  // With the installed fonts: a caption wider than its control is cut off
  // ("Fehler wiederholt anzeiger").
  bool ran = false;
  WithWindow([&](QWidget& window) {
    ran = true;
    for (const QCheckBox* box : window.findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
      SCOPED_TRACE(box->text().toStdString());
      // The size hint of a check box includes its indicator and the spacing, so the whole control
      // is compared, not just the text.
      EXPECT_LE(box->sizeHint().width(), box->width());
    }
    for (const QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      SCOPED_TRACE(label->text().toStdString());
      // A label's text is measured without the "&", which takes no room on screen when it marks an
      // access key.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(Shown(label->text())), label->width());
    }
    for (const QPushButton* button :
         window.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
      SCOPED_TRACE(button->text().toStdString());
      // Strictly less, so that the text does not fill the button from edge to edge. Any "&" is
      // measured along with it, which makes the check slightly stricter than what is drawn.
      EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width());
    }
  });
  Konfigfenster(nullptr);
  EXPECT_TRUE(ran);
}

// Each pass opens and closes a window of its own, with the mode set before it opens. kTitle begins
// both titles, so WithWindow finds the window in either mode.
TEST_F(ConfigWindowTest, TitleFollowsTestMode) {
  for (bool test_mode : {false, true}) {
    SCOPED_TRACE(test_mode);
    kovalo::TESTBETRIEB = test_mode;
    QString title;
    WithWindow([&title](QWidget& window) { title = window.windowTitle(); });
    Konfigfenster(nullptr);
    EXPECT_EQ(title, test_mode ? kTitle + " TESTBETRIEB" : kTitle);
  }
}

TEST_F(ConfigWindowTest, FieldsShowTheConfigurationAndConcealTheKey) {
  // The file holds the single byte E4 for "ä", and the field must show the letter. The absent
  // agent line must give an empty field.
  UseConfig(
      "key = 12345-GEHEIM\r\nuploadfile = /u/B\xE4ren/frei.txt\r\nuploadobjfile = /u/objekt.txt\r\n"
      "downloads = /d/\r\n");  // no agent line
  struct Field {
    double y;
    QString text;
    int max_length;
  };
  const Field expected[] = {
      {225, QStringLiteral("12345-GEHEIM"), 100},
      {195, QString::fromUtf8("/u/Bären/frei.txt"), 200},
      {165, QStringLiteral("/u/objekt.txt"), 200},
      {135, QStringLiteral("/d/"), 200},
      {105, QString(), 100},
  };
  QLineEdit::EchoMode key_echo = QLineEdit::Normal;
  WithWindow([&](QWidget& window) {
    for (const Field& f : expected) {
      SCOPED_TRACE(f.y);
      QLineEdit* e = FieldAt(window, f.y);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->text(), f.text);
      EXPECT_EQ(e->maxLength(), f.max_length);
    }
    key_echo = FieldAt(window, 225)->echoMode();
    // the narrow agent field still takes 100 characters
    QLineEdit* agent = FieldAt(window, 105);
    // setText cuts at maxLength, so 150 characters become 100; the width of 20 limits what is
    // visible, not what is accepted.
    agent->setText(QString(150, QLatin1Char('9')));
    EXPECT_EQ(agent->text().size(), 100);
  });
  Konfigfenster(nullptr);
  // Any concealing echo mode passes; the test asks only that the key is not shown in clear.
  EXPECT_NE(key_echo, QLineEdit::Normal);
}

TEST_F(ConfigWindowTest, TabOrderIsReadingOrderWithDienstBeendenLast) {
  std::vector<QString> order;
  WithWindow([&order](QWidget& window) {
    // The focus chain is a ring, so the walk starts behind the window and ends on coming back to
    // it.
    for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
      // Skips widgets that Tab does not stop at, and those belonging to another top-level window.
      if ((w->focusPolicy() & Qt::TabFocus) == 0 || w->window() != &window) continue;
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        order.push_back(QStringLiteral("field %1").arg(ProgramRectOf(*e).pos.y));
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        order.push_back(Shown(b->text()));
      } else {
        // A widget of another kind enters the list under its class name, so an unexpected Tab stop
        // fails the comparison and names itself.
        order.push_back(QString::fromUtf8(w->metaObject()->className()));
      }
    }
  });
  Konfigfenster(nullptr);
  // Each path field is followed by its chooser.
  const std::vector<QString> expected = {"field 225",
                                         "field 195",
                                         "...",
                                         "field 165",
                                         "...",
                                         "field 135",
                                         "...",
                                         "field 105",
                                         "Fehler wiederholt anzeigen",
                                         "Info anzeigen",
                                         "Download Ordner",
                                         "Daten Ordner",
                                         "Reset Error",
                                         "Hilfe",
                                         "?",
                                         "Speichern",
                                         "Upload LOG",
                                         "Download LOG",
                                         "Dienst beenden"};
  EXPECT_EQ(order, expected);
}

TEST_F(ConfigWindowTest, SpeichernWritesTheFileAndTheWindowStaysOpen) {
  // proxy and pport have no field in the window and stand between keys that do. Saving must keep
  // their values and their places.
  UseConfig(
      "key = 11111-ALT\r\nproxy = proxy.example\r\nuploadfile = /u/frei.txt\r\npport = 3128\r\n"
      "uploadobjfile = /u/objekt.txt\r\ndownloads = /d/\r\nagent = 1\r\n");
  const std::string ini = FILEPATH + "config.ini";
  std::string first, second;
  bool open_after_save = false;
  // Saved anyway, although no booking could arrive with these.
  const QuestionAnswerer answerer(QMessageBox::Yes);
  WithWindow([&](QWidget& window) {
    FieldAt(window, 225)->setText(QStringLiteral("22222-NEU "));  // blank kept
    FieldAt(window, 195)->setText(QString::fromUtf8("/u/Bären.txt"));
    // An emptied field must leave "downloads = " in the file rather than drop the line.
    FieldAt(window, 135)->setText(QString());
    FieldAt(window, 105)->setText(QStringLiteral("7"));
    Captioned<QCheckBox>(window, QStringLiteral("Info anzeigen"))->click();
    ButtonOf(window, "Speichern")->click();
    // Read between the two saves, as the second one overwrites the file.
    first = ReadBytes(ini);
    open_after_save = window.isVisible();
    // Changes one field after a save, to show that the window goes on working and that a repeated
    // save adds no second disp_info or disp_err_c line.
    FieldAt(window, 165)->setText(QStringLiteral("/o.txt"));
    ButtonOf(window, "Speichern")->click();
    second = ReadBytes(ini);
  });
  Konfigfenster(nullptr);
  EXPECT_TRUE(open_after_save);
  EXPECT_EQ(answerer.Questions().size(), 2u);
  // Known keys keep their order, and the missing disp_ keys are appended at the end. The "ä" typed
  // into the field is written as the two UTF-8 bytes C3 A4.
  const std::string head =
      "key = 22222-NEU \r\nproxy = proxy.example\r\nuploadfile = /u/B\xC3\xA4ren.txt\r\npport = "
      "3128\r\n";
  const std::string tail = "downloads = \r\nagent = 7\r\ndisp_info = n\r\ndisp_err_c = j\r\n";
  EXPECT_EQ(first, head + "uploadobjfile = /u/objekt.txt\r\n" + tail);
  EXPECT_EQ(second, head + "uploadobjfile = /o.txt\r\n" + tail);
  // Saving must update the configuration in memory too, not just the file.
  EXPECT_EQ(aConf->r("agent", "").Text(), "7");
}

TEST_F(ConfigWindowTest, StoredValuesLongerThanTheirFieldSurviveSpeichern) {
  // Eight upload files in any script and a long key: more than the fields
  // let anybody type, shown whole and written back byte for byte.
  std::string uploads;
  // Each path has 40 bytes but 33 characters, as seven letters take two bytes each. With seven
  // semicolons that makes 327 bytes and 271 characters, so the value exceeds the limit of 200
  // either way.
  for (int i = 1; i <= 8; ++i) {
    if (!uploads.empty()) uploads += ";";
    uploads += "/home/\xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9/Belegung/frei_" +
               std::to_string(i) + ".txt";
  }
  ASSERT_GT(uploads.size(), 200u);
  // 6 + 120 = 126 characters, above the key field's limit of 100.
  const std::string key = "12345-" + std::string(120, 'K');
  // Already holds both disp_ lines, in the place where saving would append them; otherwise the
  // saved file could not equal this text byte for byte.
  const std::string ini_text = "key = " + key + "\r\nuploadfile = " + uploads +
                               "\r\nuploadobjfile = /u/objekt.txt\r\ndownloads = " + FILEPATH +
                               "d/\r\nagent = 1\r\ndisp_info = j\r\ndisp_err_c = j\r\n";
  UseConfig(ini_text);
  const QuestionAnswerer answerer(QMessageBox::Yes);  // the upload folders are missing
  int shown = 0;
  WithWindow([&](QWidget& window) {
    shown = FieldAt(window, 195)->text().size();
    ButtonOf(window, "Speichern")->click();
  });
  Konfigfenster(nullptr);
  // Both sides count QString units (271), not bytes; a value cut to the field's usual limit would
  // give 200.
  EXPECT_EQ(shown, QString::fromStdString(uploads).size());
  EXPECT_EQ(ReadBytes(FILEPATH + "config.ini"), ini_text);
}

TEST_F(ConfigWindowTest, ClosingDiscardsEditsButCheckBoxesActAtOnce) {
  UseConfig("key = 1-A\r\nagent = 3\r\n");
  kovalo::FEHLER_WIEDERHOLT_ANZEIGEN = true;
  kovalo::INFO_ANZEIGEN = false;
  // Each local starts as the opposite of what is expected below, so steps that did not run make
  // the test fail.
  bool initial_err = false, initial_info = true, err_after_click = true, info_after_click = false;
  WithWindow([&](QWidget& window) {
    auto* err = Captioned<QCheckBox>(window, QStringLiteral("Fehler wiederholt anzeigen"));
    auto* info = Captioned<QCheckBox>(window, QStringLiteral("Info anzeigen"));
    initial_err = err->isChecked();
    initial_info = info->isChecked();
    err->click();
    // Read right after the click, with nothing saved yet: the flag itself must have changed.
    err_after_click = kovalo::FEHLER_WIEDERHOLT_ANZEIGEN;
    info->click();
    info_after_click = kovalo::INFO_ANZEIGEN;
    FieldAt(window, 105)->setText(QStringLiteral("9"));
  });
  Konfigfenster(nullptr);
  EXPECT_TRUE(initial_err);
  EXPECT_FALSE(initial_info);
  EXPECT_FALSE(err_after_click);
  EXPECT_TRUE(info_after_click);
  // Neither the discarded 9 nor the two check box clicks may reach the file: no disp_ lines have
  // been added.
  EXPECT_EQ(ReadBytes(FILEPATH + "config.ini"), "key = 1-A\r\nagent = 3\r\n");
  EXPECT_EQ(aConf->r("agent", "").Text(), "3");
}

TEST_F(ConfigWindowTest, ResetErrorClearsCounterAndAcknowledgedErrors) {
  kovalo::RETRY_COUNTER = 17;
  kovalo::AKN_ERRORS->s("E1", true);
  kovalo::AKN_ERRORS->s("E2", true);
  WithWindow([](QWidget& window) { ButtonOf(window, "Reset Error")->click(); });
  Konfigfenster(nullptr);
  EXPECT_EQ(kovalo::RETRY_COUNTER, 0);
  EXPECT_EQ(kovalo::AKN_ERRORS->len(), 0);
}

// With AKN_ERRORS null there is no list to clear, and the click must still set the counter to 0.
TEST_F(ConfigWindowTest, ResetErrorBeforeTheFirstTick) {
  kovalo::AKN_ERRORS.reset();  // start-up opens the window before the list exists
  kovalo::RETRY_COUNTER = 3;
  WithWindow([](QWidget& window) { ButtonOf(window, "Reset Error")->click(); });
  Konfigfenster(nullptr);
  EXPECT_EQ(kovalo::RETRY_COUNTER, 0);
}

TEST_F(ConfigWindowTest, FolderButtonsOpenTheFolderAsOneArgument) {
  struct Case {
    const char* name;
    // nullopt leaves the key out of the configuration, which is not the same as an empty value:
    // only a missing key is expected to open the data folder here.
    std::optional<std::string> downloads;
    const char* button;
    std::string opened;  // "" for no call at all
  };
  const std::string data = FILEPATH;
  // The second path contains blanks, a semicolon and letters beyond ASCII. It must arrive as one
  // argument, unsplit and not interpreted by a shell.
  const Case cases[] = {
      {"data folder", "/d/", "Daten Ordner", data},
      {"download folder", "/srv/B\xC3\xA4ren \xE6\x9D\x8E; rm -rf x/", "Download Ordner",
       "/srv/B\xC3\xA4ren \xE6\x9D\x8E; rm -rf x/"},
      {"no downloads key", std::nullopt, "Download Ordner", data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh configuration for each pass, so that "no downloads key" does not inherit the folder
    // of the case before it.
    aConf = kovalo::Assoc::New();
    if (c.downloads) aConf->s("downloads", *c.downloads);
    const FakeOpener opener;
    WithWindow([&c](QWidget& window) { ButtonOf(window, c.button)->click(); });
    Konfigfenster(nullptr);
    // Compares the whole record, so a second call or a split argument would fail as well.
    EXPECT_EQ(opener.Calls(), FakeOpener::Call({c.opened}));
  }
}

TEST_F(ConfigWindowTest, EmptyDownloadsValueDoesNotFallBackToTheDataFolder) {
  aConf->s("downloads", "");
  const FakeOpener opener;
  WithWindow([](QWidget& window) { ButtonOf(window, "Download Ordner")->click(); });
  Konfigfenster(nullptr);
  // Demands only that the data folder is not opened; it leaves open whether the opener is called
  // at all.
  EXPECT_EQ(opener.Calls().find(FILEPATH), std::string::npos) << opener.Calls();
}

TEST_F(ConfigWindowTest, LogButtons) {
  ASSERT_TRUE(WriteBytes(FILEPATH + "upload.log", "hochgeladen\r\nfrei.txt"));
  QString text, title, viewer_text;
  bool config_blocked = false;
  WithWindow([&](QWidget& window) {
    // The answer is queued first, because the click below waits in the message box. That box must
    // be gone before the viewer's steps are queued.
    AnswerMessageBox(text, title);
    ButtonOf(window, "Download LOG")->click();  // no download.log yet

    WhenReady([] { return ShownWindow("Agent Requestlog") != nullptr; },
              [&] {
                QWidget* viewer = ShownWindow("Agent Requestlog");
                viewer_text = viewer->findChild<QPlainTextEdit*>()->toPlainText();
                // While the viewer is the active modal widget, the configuration window takes no
                // input.
                config_blocked = QApplication::activeModalWidget() == viewer;
                // Closing the viewer through its own button lets the pending "Upload LOG" click
                // return; without that the steps would never finish.
                for (auto* b : viewer->findChildren<QPushButton*>()) {
                  if (b->text() == "Ende") b->click();
                }
              });
    ButtonOf(window, "Upload LOG")->click();
  });
  Konfigfenster(nullptr);
  EXPECT_EQ(text, QString::fromStdString("Die Datei: " + FILEPATH +
                                         "download.log wurde noch nicht generiert."));
  EXPECT_EQ(title, QStringLiteral("Hinweis:942"));
  // The log, then the heading of the journal's lines (none yet).
  const std::string shown = "hochgeladen\nfrei.txt\n" + std::string(35, '=') +
                            "\nJournal (journal.log), neueste Einträge zuerst:\n";
  // The file's CR LF shows as one line break, and its last line, which has none, gets one before
  // the row of 35 "=".
  EXPECT_EQ(viewer_text, QString::fromStdString(shown));
  EXPECT_TRUE(config_blocked);
}

TEST_F(ConfigWindowTest, HilfeAsksForTheAgentTopic) {
  const FakeOpener opener;
  WithWindow([](QWidget& window) { ButtonOf(window, "Hilfe")->click(); });
  Konfigfenster(nullptr);
  // The expected address comes from HelpAddress, so this test checks the topic and the single
  // call, not the form of the address.
  EXPECT_EQ(opener.Calls(), FakeOpener::Call({kovalo::HelpAddress("agent")}));
}

// "Dienst beenden" ends the whole process through the orderly shutdown:
// exit code 0 and the single-instance lock file erased.
TEST_F(ConfigWindowTest, DienstBeendenEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test afresh, with a data folder of its own; the
  // lock goes where the parent can look.
  constexpr const char* kLockDir = "KOVALO_UI_LOCK_DIR";
  // The parent sets the variable and the child inherits it. The child therefore keeps the parent's
  // folder although its own data_ differs, and both arrive at the same lock path.
  if (std::getenv(kLockDir) == nullptr) ::setenv(kLockDir, data_.Path().c_str(), 1);
  const std::string lock = std::string(std::getenv(kLockDir)) + "/kovalo.blk";
  // The exit code tells the outcomes apart: 0 for the orderly end, 3 when the lock could not be
  // taken, 4 when Konfigfenster returned although the button was clicked.
  EXPECT_EXIT(
      {
        kovalo::STOP_FILE = platform::InstanceLock::Acquire(lock);
        if (!kovalo::STOP_FILE) std::_Exit(3);
        auto main_window = platform::gui::Dialog::Create(nullptr, {0, 0}, {12, 12}, {});
        main_window->Show();
        WhenReady([] { return ConfigWindow() != nullptr; },
                  [] { ButtonOf(*ConfigWindow(), "Dienst beenden")->click(); });
        Konfigfenster(main_window.get());
        std::_Exit(4);  // never reached when the button works
      },
      ::testing::ExitedWithCode(0), "");
  // Checked in the parent after the child has ended. Exit code 0 rules out the early exit with 3,
  // so a missing file means the lock was taken and then erased.
  EXPECT_FALSE(platform::FileExists(lock));
  ::unsetenv(kLockDir);
}

}  // namespace
