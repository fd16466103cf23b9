// The notification box: its layout, the real box on Qt's offscreen
// platform, and its use from the timer's thread.
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>

#include <atomic>
#include <cmath>
#include <thread>

#include "agent/app/tick.h"
#include "agent/ui/help.h"
#include "agent/ui/qqbox.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/gui/dialog.h"
#include "platform/qt/qt_access.h"
#include "tests/ui/ui_fixture.h"

namespace {

using kovalo::CLOSE_QQBOX;
using kovalo::LayoutQqBox;
using kovalo::OPEN_QQBOX;
using kovalo::oQQBOX;
using kovalo::testing::LabelTexts;
using kovalo::testing::ProgramRectOf;
using kovalo::testing::PumpUntil;
using kovalo::testing::SettleWindows;
using kovalo::testing::ShownWindows;
using platform::gui::Rect;
using platform::gui::Size;

// The longest text the download gives the box for files the download folder
// did not take: the wording of HoldingMessage (agent/exchange/download.cpp,
// where this layer cannot reach it: copied word for word, keep the two
// alike), with the longest cause it names and the paths of a Windows
// owner's ordinary setup, in the code page the download builds it in
// (Windows-1252).
const std::string kLongestHeldFileText =
    "Fehler: 12 empfangene Datei(en) konnten nicht in den Download-Ordner "
    "[C:\\Users\\Anna\\Documents\\Buchungen\\Ferienwohnung Seeblick\\] geschrieben werden "
    "(von einem anderen Programm ge\xF6"
    "ffnet) und liegen in [C:\\Users\\Anna\\AppData\\Roaming\\kovalo_agent\\nicht_zugestellt\\]; "
    "sie werden zugestellt, sobald der Ordner wieder beschreibbar ist";

TEST(LayoutQqBox, LinesAndSize) {
  const std::string long_line = std::string(60, 'a') + std::string(70, 'b');  // 130
  const std::string padded = std::string(10, ' ') + std::string(115, 'x');    // trims to 115
  struct Case {
    std::string name;
    std::string txt;
    std::vector<std::string> lines;
    double width;
    double height;
  };
  const Case cases[] = {
      {"help text", "Hilfe wird gestartet ...", {"Hilfe wird gestartet ..."}, 225.2, 65},
      {"two lines each ending CR LF", "eins\r\nzwei\r\n", {"eins", "zwei"}, 120, 80},
      {"ending in two CR LF", "eins\r\nzwei\r\n\r\n", {"eins", "zwei", ""}, 120, 95},
      {"10 characters", "0123456789", {"0123456789"}, 123, 65},
      {"5 characters widened", "01234", {"01234"}, 120, 65},
      // too long for a line: goes on in the next, nothing cut off
      {"130 characters go on",
       long_line,
       {long_line.substr(0, 120), long_line.substr(120)},
       926,
       80},
      {"broken at a blank",
       std::string(100, 'a') + " " + std::string(30, 'b'),
       {std::string(100, 'a'), std::string(30, 'b')},
       100 * 7.3 + 50,
       80},
      // a later line: the text as a whole is trimmed only at its ends
      {"leading blanks not counted", "kopf\r\n" + padded, {"kopf", padded}, 115 * 7.3 + 50, 80},
      {"outer blanks trimmed first", "   Text   ", {"Text"}, 120, 65},
      {"empty text, one empty line", "", {""}, 120, 65},
      {"lone LF stays inside its line", "ab\ncd\rX", {"ab\ncd\rX"}, 120, 65},
      {"longest line decides",
       "kurz\r\n" + std::string(40, 'm') + "\r\nx",
       {"kurz", std::string(40, 'm'), "x"},
       40 * 7.3 + 50,
       95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto layout = LayoutQqBox(c.txt);
    EXPECT_EQ(layout.lines, c.lines);
    EXPECT_NEAR(layout.size.width, c.width, 1e-9);
    EXPECT_NEAR(layout.size.height, c.height, 1e-9);
  }
}

TEST(LayoutQqBox, TheLongestHeldFileTextShowsWhole) {
  // Every word of it in the box, no line wider than the box holds.
  const std::string& text = kLongestHeldFileText;
  const auto layout = LayoutQqBox(text);
  std::string joined;
  for (const std::string& line : layout.lines) {
    EXPECT_LE(line.size(), 120u) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GE(layout.lines.size(), 2u);
  EXPECT_NEAR(layout.size.height, layout.lines.size() * 15.0 + 50, 1e-9);
  // On a screen 800 pixels wide, lines of 102 characters at most.
  for (const std::string& line : LayoutQqBox(text, 800).lines) EXPECT_LE(line.size(), 102u);
  // 120 characters exactly stay one line
  EXPECT_EQ(LayoutQqBox(std::string(120, 'z')).lines,
            std::vector<std::string>{std::string(120, 'z')});
}

class QqBox : public kovalo::testing::UiTest {
 protected:
  // The lock covers the reading of oQQBOX, which worker threads may change. The widget is used
  // after the lock is released, so the tests call this while no worker is running.
  static QWidget* BoxWindow() {
    std::lock_guard lock(kovalo::QQBOX_MUTEX);
    return oQQBOX ? platform::gui::qt::WidgetOf(*oQQBOX) : nullptr;
  }
  // A box is recognised by a QLabel anywhere beneath it. Another shown window with a label would
  // be counted too.
  static std::vector<QWidget*> ShownBoxes() {
    std::vector<QWidget*> boxes;
    for (QWidget* w : ShownWindows()) {
      if (!w->findChildren<QLabel*>().isEmpty()) boxes.push_back(w);
    }
    return boxes;
  }
};

TEST_F(QqBox, LinesSitInBandsFromTheTopAndShowOemText) {
  // "\x84" is the OEM a-umlaut; the trailing CR LF goes, the inner LF is dropped.
  OPEN_QQBOX("Fehler beim Upload: B\x84ren\r\nzweite\nZeile\r\n", 3);
  SettleWindows();
  QWidget* box = BoxWindow();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isVisible());

  const Size size{25 * 7.3 + 50, 2 * 15 + 50};  // 232.5 x 80
  const auto desktop = platform::gui::DesktopSize();
  // The position is computed from the unrounded width 232.5, while the window itself is 233 wide,
  // since std::round takes halves away from zero.
  EXPECT_EQ(oQQBOX->Bounds(),
            (Rect{kovalo::CenterPos(size, desktop), {std::round(size.width), size.height}}));
  EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(box->palette().color(QPalette::Window), QColor(0xFF, 0x00, 0xFF));

  const auto labels = box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  // The loop below indexes both labels, so a wrong count has to end the test here. It also relies
  // on the children coming in line order, top line first.
  ASSERT_EQ(labels.size(), 2);
  const QString texts[] = {QString::fromUtf8("Fehler beim Upload: Bären"),
                           QStringLiteral("zweiteZeile")};
  // zeilenbreite 182.5 at x 25; line 1 from 40 to 25 below the top edge.
  const Rect bounds[] = {{{25, 40}, {std::round(182.5), 15}}, {{25, 25}, {std::round(182.5), 15}}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(labels[i]->text(), texts[i]);
    // These rectangles count y from the bottom edge. In the box of height 80 the first line spans
    // 40 to 55, which leaves 25 above it, and the second starts 15 lower.
    EXPECT_EQ(ProgramRectOf(*labels[i]), bounds[i]);
    EXPECT_TRUE(labels[i]->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(labels[i]->font().pointSize(), 9);
  }
  CLOSE_QQBOX();
}

TEST_F(QqBox, TheLongestHeldFileTextFitsOnScreenLineByLine) {
  // The box gets it in OEM, as every message of the exchange.
  const std::string text = platform::ConvToOemCP(kLongestHeldFileText);
  OPEN_QQBOX(text, 3);
  SettleWindows();
  QWidget* box = BoxWindow();
  ASSERT_NE(box, nullptr);
  QString shown;
  for (const QLabel* label : box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(label->text().toStdString());
    // Drawn in the face the system has for Arial: each line within its control.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    shown += (shown.isEmpty() ? "" : " ") + label->text();
  }
  EXPECT_TRUE(shown.contains(QString::fromUtf8("(von einem anderen Programm geöffnet)")))
      << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8(
      "\\nicht_zugestellt\\]; sie werden zugestellt, sobald der Ordner wieder beschreibbar ist")))
      << shown.toStdString();
  EXPECT_TRUE(box->screen()->geometry().contains(box->frameGeometry()));
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR")) {
    box->grab().save(QString::fromLocal8Bit(keep) + "/notification-box-long.png");
  }
  CLOSE_QQBOX();
}

TEST_F(QqBox, DefaultColourAndHelpSize) {
  OPEN_QQBOX("Hilfe wird gestartet ...");
  SettleWindows();
  QWidget* box = BoxWindow();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->palette().color(QPalette::Window), QColor(0x00, 0xFF, 0xFF));
  // 24 characters give 24 * 7.3 + 50 = 225.2. That value goes into the centring, and the window
  // keeps 225.
  const Size size{225.2, 65};
  EXPECT_EQ(oQQBOX->Bounds(),
            (Rect{kovalo::CenterPos(size, platform::gui::DesktopSize()), {225, 65}}));
  EXPECT_EQ(LabelTexts(*box), std::vector<QString>{QStringLiteral("Hilfe wird gestartet ...")});
  CLOSE_QQBOX();
}

TEST_F(QqBox, SecondBoxReplacesTheFirst) {
  OPEN_QQBOX("erste");
  // There is no CLOSE_QQBOX in between: taking the first box away is part of opening the second.
  OPEN_QQBOX("zweite");
  SettleWindows();
  const auto boxes = ShownBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(LabelTexts(*boxes[0]), std::vector<QString>{QStringLiteral("zweite")});
  CLOSE_QQBOX();
  SettleWindows();
  EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(QqBox, CloseWithoutBoxOrTwiceIsHarmless) {
  CLOSE_QQBOX();
  // A closed box stays in oQQBOX, so this holds only if no box of an earlier test is left in the
  // pointer.
  EXPECT_EQ(oQQBOX, nullptr);
  OPEN_QQBOX("x");
  CLOSE_QQBOX();
  CLOSE_QQBOX();
  SettleWindows();
  EXPECT_TRUE(ShownBoxes().empty());
  ASSERT_NE(oQQBOX, nullptr);  // kept after closing
  // A pointer that is not null does not mean an open box; Exists() tells the two apart.
  EXPECT_FALSE(oQQBOX->Exists());
  // and a new box still comes after all that
  OPEN_QQBOX("wieder da");
  SettleWindows();
  EXPECT_EQ(ShownBoxes().size(), 1u);
  CLOSE_QQBOX();
}

TEST_F(QqBox, CloseRequestAndKeysLeaveTheBox) {
  OPEN_QQBOX("bleibt");
  SettleWindows();
  QWidget* box = BoxWindow();
  ASSERT_NE(box, nullptr);
  box->close();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key straight to the box, whether or not it has the focus, and does not
  // take ownership, so the event can live on the stack.
  QCoreApplication::sendEvent(box, &escape);
  SettleWindows();
  // Checked after settling, so that a hide which was merely queued would show up as well.
  EXPECT_TRUE(box->isVisible());
  CLOSE_QQBOX();
}

// The timer's thread opens and closes boxes while the GUI thread is busy:
// it must never wait for the GUI thread, and the GUI thread must later carry
// the operations out in the order they were asked.
TEST_F(QqBox, WorkerNeverWaitsAndOperationsLandInOrder) {
  std::atomic<bool> done{false};
  std::thread worker([&done] {
    OPEN_QQBOX("eins");
    OPEN_QQBOX("zwei\r\ndrei", 3);
    CLOSE_QQBOX();
    OPEN_QQBOX("vier");
    CLOSE_QQBOX();
    OPEN_QQBOX("f\x81nf");  // OEM u-umlaut
    done = true;
  });
  // Busy without processing events.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // This loop sleeps and runs no event loop. A worker call that waited for the GUI thread would
  // keep done false until the 5 seconds are over.
  while (!done && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read before the join: afterwards the worker has ended and done would be true in any case.
  const bool finished_alone = done;
  // The join comes before the ASSERT, because a failed ASSERT leaves the test and destroying a
  // thread that is still joinable ends the program.
  worker.join();
  ASSERT_TRUE(finished_alone) << "the worker waited for the GUI thread";

  // Pumping lets the queued operations run. The last one asked for must win: a single box, with
  // the OEM byte \x81 shown as u-umlaut.
  ASSERT_TRUE(PumpUntil([] {
    const auto boxes = ShownBoxes();
    return boxes.size() == 1 &&
           LabelTexts(*boxes[0]) == std::vector<QString>{QString::fromUtf8("fünf")};
  })) << "shown boxes: "
      << ShownBoxes().size();
  // Nothing else is still on its way.
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  SettleWindows();
  // A late open or close still in the queue would have changed this count during the extra 100 ms.
  EXPECT_EQ(ShownBoxes().size(), 1u);
  CLOSE_QQBOX();
}

// While the user presents, no box comes; what was to be said comes
// afterwards, whole and in order.
class QqBoxHeld : public QqBox {
 protected:
  void SetUp() override {
    QqBox::SetUp();
    // The hook reads busy_ through this, so a test switches between busy and free by setting the
    // member. TearDown has to remove the hook before the fixture is destroyed.
    kovalo::SetUserBusyForTesting([this] { return busy_; });
  }
  void TearDown() override {
    kovalo::SetUserBusyForTesting({});
    CLOSE_QQBOX();
    QqBox::TearDown();
  }
  // Returns the lines of the one shown box. An empty result stands for no box but also for more
  // than one.
  std::vector<QString> Shown() {
    SettleWindows();
    const auto boxes = ShownBoxes();
    return boxes.size() == 1 ? LabelTexts(*boxes[0]) : std::vector<QString>{};
  }
  bool busy_ = false;
};

TEST_F(QqBoxHeld, BoxWaitsWhileTheUserIsBusy) {
  struct Step {
    bool busy;
    std::string txt;
    // The expected return value of MELDUNG_ZEIGEN: true if this call opened a box, false if the
    // text was held or there was nothing to show.
    bool opened;
    std::vector<QString> shown;  // nothing: no box
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"free: shown at once", {{false, "Kein Zugriff", true, {"Kein Zugriff"}}}},
      {"busy: held", {{true, "Kein Zugriff", false, {}}}},
      {"busy, then free with nothing new: the held text comes",
       {{true, "Kein Zugriff", false, {}}, {false, "", true, {"Kein Zugriff"}}}},
      {"busy, then free with a new text: both, oldest first",
       {{true, "Datei abgelehnt", false, {}},
        {false, "Upload ok\r\n", true, {"Datei abgelehnt", "Upload ok"}}}},
      {"texts that came while busy are appended, each on its own lines",
       {{true, "eins", false, {}},
        {true, "zwei\r\ndrei\r\n", false, {}},
        {true, "vier", false, {}},
        {false, "", true, {"eins", "zwei", "drei", "vier"}}}},
      {"the same text again is held once",
       {{true, "Fehler 17", false, {}},
        {true, "Fehler 17", false, {}},
        {false, "Fehler 17", true, {"Fehler 17"}}}},
      {"nothing held, nothing new: no box", {{false, "", false, {}}}},
      {"once shown, nothing is held any more",
       {{true, "alt", false, {}}, {false, "", true, {"alt"}}, {false, "neu", true, {"neu"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only "busy: held" ends with a text still held. The case after it starts with the same text,
    // which is held once, so its result is the same whether or not anything carries over. Keep
    // this in mind when adding or reordering cases.
    kovalo::SetUserBusyForTesting([this] { return busy_; });
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      // Closing the box does not drop held texts: the free step after a busy one still expects
      // them.
      CLOSE_QQBOX();  // what each step shows is its own
      busy_ = step.busy;
      EXPECT_EQ(kovalo::MELDUNG_ZEIGEN(step.txt, 5), step.opened);
      EXPECT_EQ(Shown(), step.shown);
    }
  }
}

// Through the tick: the held box keeps the square's colour rule for its own
// and is shown its full time once it really comes.
TEST_F(QqBoxHeld, DisplayTimeCountsFromWhenTheBoxComes) {
  platform::LocalDateTime now{2026, 12, 17, 10, 0, 0};
  // The clock refers to the local variable now and must be reset before the test returns. The
  // checks below are EXPECT, not ASSERT, so a failure still reaches that reset.
  platform::SetClockForTesting([&now] { return now; });
  busy_ = true;
  kovalo::MELDUNGSTEXT = "Kein Zugriff";
  kovalo::Meldungen();
  EXPECT_TRUE(kovalo::MELDUNGSTEXT.empty()) << "held, not left for the cycles to add to";
  // No display time is running as long as the text is only held.
  EXPECT_EQ(kovalo::MELDEZEIT, 0);
  EXPECT_TRUE(Shown().empty());

  // If the time counted from 10:00:00, the box would be overdue as soon as it appeared.
  now.minute = 30;  // a long presentation
  kovalo::Meldungen();
  EXPECT_TRUE(Shown().empty());
  busy_ = false;
  now.second = 5;
  // Becoming free shows nothing by itself; this call brings the box at 10:30:05. At 10:30:09 it
  // has been up 4 seconds and stays, at 10:30:10 it has been up 5 and goes.
  kovalo::Meldungen();
  EXPECT_EQ(Shown(), std::vector<QString>{QStringLiteral("Kein Zugriff")});
  now.second = 9;
  kovalo::Meldungen();
  EXPECT_FALSE(Shown().empty()) << "4 s after it came is not more than 4 s";
  now.second = 10;
  kovalo::Meldungen();
  EXPECT_TRUE(Shown().empty());
  platform::SetClockForTesting({});
}

}  // namespace
