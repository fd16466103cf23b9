// The window toolkit in a test process: started once, and event pumping with
// a limit instead of fixed sleeps. For tests that link the toolkit.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

#include "platform/gui/application.h"
#include "tests/support/child_process.h"

namespace kovalo::testing {

inline void StartToolkit() {
  static const bool started = [] {
    UsePrivateRuntimeDir();
    static int argc = 1;
    static char name[] = "kovalo_test";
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

}  // namespace kovalo::testing
