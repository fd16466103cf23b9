// Shared by the window-toolkit tests: one toolkit per test process, and
// event pumping with a limit instead of fixed sleeps.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <functional>

#include "platform/gui/application.h"
#include "platform/qt/qt_access.h"
#include "tests/support/child_process.h"

namespace kovalo::testing {

inline void StartToolkit() {
  static const bool started = [] {
    UsePrivateRuntimeDir();
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    platform::gui::Initialize(argc, argv);
    return true;
  }();
  (void)started;
}

// Processes events until `done` holds or `limit` passes; returns done().
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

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

}  // namespace kovalo::testing
