// Window tests that photograph a real X server run their scene in a child
// of the same test program: it shows its windows on that server, says so
// through a file, and stays until it is stopped.
#pragma once

#include <chrono>
#include <string>

#include "tests/support/child_process.h"

namespace kovalo::testing {

// Starts this test program again on `display` with the Qt X11 platform,
// running only the test `scene` (a gtest filter), with `variable` set to
// `value` and its standard error into `stderr_path`.
bool StartScene(ChildProcess& child, const std::string& display, const std::string& scene,
                const std::string& variable, const std::string& value,
                const std::string& stderr_path);

// Waits until `file` holds something while `child` runs. The limit is
// generous: a busy machine may take long to show the scene, and a scene
// that is ready ends the wait at once.
bool AwaitSceneFile(ChildProcess& child, const std::string& file,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace kovalo::testing
