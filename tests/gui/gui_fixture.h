// Shared by the window-toolkit tests: one toolkit per test process, and
// event pumping with a limit instead of fixed sleeps.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/qt/qt_access.h"
#include "tests/support/child_process.h"
#include "tests/support/toolkit.h"

namespace kovalo::testing {

// Lets windows that were asked to go actually be deleted.
inline void RunDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartToolkit(); }
  void TearDown() override {
    platform::gui::FlushQueuedOperations();
    RunDeferredDeletes();
  }
};

// A shown dialog for each test, destroyed afterwards.
class DialogTest : public GuiTest {
 protected:
  void SetUp() override {
    dlg_ = platform::gui::Dialog::Create(nullptr, {20, 20}, {496, 278},
                                         platform::gui::DialogSettings{});
    dlg_->Show();
  }
  void TearDown() override {
    dlg_->Destroy();
    GuiTest::TearDown();
  }
  std::shared_ptr<platform::gui::Dialog> dlg_;
};

// Runs a nested loop that something else is expected to end; gives up after
// five seconds. True when it ended in time.
inline bool RunUntilExited(platform::gui::ModalLoop& loop) {
  QTimer guard;
  guard.setSingleShot(true);
  bool timed_out = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    loop.Exit();
  });
  guard.start(5000);
  loop.Run();
  return !timed_out;
}

}  // namespace kovalo::testing
