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

}  // namespace kovalo::testing
