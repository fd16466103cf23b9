// The window toolkit in a test process: started once, and event pumping with
// a limit instead of fixed sleeps. For tests that link the toolkit; any
// backend.
#pragma once

#include <chrono>
#include <functional>

#include "platform/gui/application.h"
#include "platform/gui/test_access.h"
#if !defined(_WIN32)
#include "tests/support/child_process.h"
#endif

namespace kovalo::testing {

inline void StartToolkit() {
  static const bool started = [] {
#if !defined(_WIN32)
    UsePrivateRuntimeDir();  // the toolkit's runtime folder, as a desktop gives it
#endif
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
  return platform::gui::testing::PumpUntil(done, limit);
}

}  // namespace kovalo::testing
