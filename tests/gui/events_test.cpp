// Close and quit requests, mouse presses, nested loops, modality, focus and
// the message box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <csignal>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::GuiTest;
using kovalo::testing::PumpUntil;
using kovalo::testing::RunUntilExited;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::ModalLoop;
using platform::gui::qt::WidgetOf;

class Events : public GuiTest {};

void Press(QWidget* target, Qt::MouseButton button) {
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, button,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

TEST_F(Events, CloseRequestCallsBackAndTheWindowStays) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  int closes = 0;
  dlg->OnClose([&] { ++closes; });
  dlg->Show();
  QWidget* window = WidgetOf(*dlg);
  EXPECT_FALSE(window->close());  // what the title-bar button does
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(dlg->Exists());
  EXPECT_TRUE(dlg->IsVisible());
  dlg->Destroy();
}

TEST_F(Events, CloseRequestWithoutCallbackChangesNothing) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  dlg->Show();
  EXPECT_FALSE(WidgetOf(*dlg)->close());
  EXPECT_TRUE(WidgetOf(*dlg)->isVisible());
  dlg->Destroy();
}

TEST_F(Events, MouseDownOnDialogOrItsTextButNotTheMiddleButton) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  int presses = 0;
  dlg->OnMouseDown([&] { ++presses; });
  platform::gui::StaticSettings s;
  s.caption = "Zeile";
  auto label = platform::gui::Static::Create(*dlg, {10, 10}, {100, 20}, s);
  dlg->Show();
  struct Case {
    QWidget* target;
    Qt::MouseButton button;
    int counted;
  };
  const Case cases[] = {
      {WidgetOf(*dlg), Qt::LeftButton, 1},
      {WidgetOf(*dlg), Qt::RightButton, 1},
      {WidgetOf(*dlg), Qt::MiddleButton, 0},
  };
  for (const Case& c : cases) {
    presses = 0;
    Press(c.target, c.button);
    EXPECT_EQ(presses, c.counted) << c.button;
  }
  // A press on a text line reaches the dialog underneath.
  presses = 0;
  const QPoint on_label = WidgetOf(*label)->geometry().center();
  QWidget* hit = WidgetOf(*dlg)->childAt(on_label);
  Press(hit != nullptr ? hit : WidgetOf(*dlg), Qt::LeftButton);
  EXPECT_EQ(presses, 1);
  dlg->Destroy();
}

TEST_F(Events, ModalLoopRunsUntilExit) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  auto button = platform::gui::PushButton::Create(*dlg, {0, 0}, {100, 32}, {});
  ModalLoop loop;
  bool exited = false;
  button->OnActivate([&] {
    exited = true;
    loop.Exit();
  });
  dlg->Show();
  QPointer<QWidget> target = WidgetOf(*button);
  QTimer::singleShot(10, [target] {
    if (target) qobject_cast<QAbstractButton*>(target.data())->click();
  });
  EXPECT_TRUE(RunUntilExited(loop));
  EXPECT_TRUE(exited);
  dlg->Destroy();
}

TEST_F(Events, ModalLoopExitBeforeRunReturnsAtOnce) {
  ModalLoop loop;
  loop.Exit();
  const auto start = std::chrono::steady_clock::now();
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] { loop.Exit(); });
  guard.start(3000);
  loop.Run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Events, ModalLoopCarriesOutOperationsFromOtherThreads) {
  // The configuration window's loop must keep the square's colour changes
  // from the timer's thread flowing.
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  dlg->Show();
  ModalLoop loop;
  std::thread worker([&] {
    dlg->SetBackground(7);
    dlg->SetBackground(4);
  });
  worker.join();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Read the widget without draining: only the loop may have done it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->palette().color(QPalette::Window) == QColor(0, 255, 0)) {
        loop.Exit();
      }
    }
  });
  poll.start(5);
  EXPECT_TRUE(RunUntilExited(loop));
  dlg->Destroy();
}

TEST_F(Events, SetModalMakesTheWindowApplicationModal) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  dlg->Show();
  dlg->SetModal(true);
  QWidget* window = WidgetOf(*dlg);
  EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), window);
  dlg->SetModal(false);
  EXPECT_EQ(window->windowModality(), Qt::NonModal);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  dlg->Destroy();
}

TEST_F(Events, FocusGoesToTheDialogAndComesBack) {
  auto first = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  auto first_field = platform::gui::Sle::Create(*first, {0, 0}, {100, 20}, {});
  first->Show();
  auto first_focus = platform::gui::SetAppFocus(*first);
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == WidgetOf(*first_field); }));

  auto second = Dialog::Create(first.get(), {50, 50}, {200, 100}, DialogSettings{});
  auto second_field = platform::gui::Sle::Create(*second, {0, 0}, {100, 20}, {});
  second->Show();
  auto saved = platform::gui::SetAppFocus(*second);
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == WidgetOf(*second_field); }));
  second->Destroy();
  saved.Restore();
  EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == WidgetOf(*first_field); }));
  first->Destroy();
}

TEST_F(Events, MessageBoxShowsTextTitleAndOneOkButton) {
  QString text;
  QString title;
  int buttons = -1;
  QTimer::singleShot(20, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    text = box->text();
    title = box->windowTitle();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  platform::gui::MessageBox("Das Programm kann nur ein mal gestartet werden.",
                            std::string("Der Kovalo Agent l\xE4uft bereits!"));
  EXPECT_EQ(text, QStringLiteral("Das Programm kann nur ein mal gestartet werden."));
  EXPECT_EQ(title, QString::fromUtf8("Der Kovalo Agent läuft bereits!"));
  EXPECT_EQ(buttons, 1);
}

TEST_F(Events, SigtermReachesTheNewestDialogWithAQuitCallback) {
  auto main_window = Dialog::Create(nullptr, {10, 10}, {12, 12}, DialogSettings{});
  auto config = Dialog::Create(main_window.get(), {50, 50}, {496, 278}, DialogSettings{});
  auto box = Dialog::Create(nullptr, {50, 50}, {120, 65}, DialogSettings{});  // none of its own
  std::vector<std::string> calls;
  main_window->OnQuit([&] { calls.push_back("main"); });
  config->OnQuit([&] { calls.push_back("config"); });
  ::raise(SIGTERM);
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<std::string>{"config"});

  // Once the newest one is gone, the next quit request goes to the older.
  config->Destroy();
  calls.clear();
  ::raise(SIGINT);
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<std::string>{"main"});
  box->Destroy();
  main_window->Destroy();
}

TEST_F(Events, PlatformQuitBecomesAQuitRequestAndClosesNoWindow) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
  int quits = 0;
  int closes = 0;
  dlg->OnQuit([&] { ++quits; });
  dlg->OnClose([&] { ++closes; });
  dlg->Show();
  QEvent quit(QEvent::Quit);
  QApplication::sendEvent(QApplication::instance(), &quit);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(WidgetOf(*dlg)->isVisible());
  dlg->Destroy();
}

TEST_F(Events, QuitRequestWithoutCallbackEndsTheEventLoop) {
  auto plain = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
  plain->Show();
  QTimer::singleShot(10, [] { ::raise(SIGTERM); });
  QTimer guard;
  guard.setSingleShot(true);
  bool timed_out = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    QCoreApplication::exit(1);
  });
  guard.start(5000);
  platform::gui::RunEventLoop();
  EXPECT_FALSE(timed_out);
  plain->Destroy();
}

}  // namespace
