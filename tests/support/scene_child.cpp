/*
 * Starts the running test binary a second time as a child, limited by a gtest filter, and then
 * polls a file until the scene has written to it.
 */
#include "tests/support/scene_child.h"

#include <thread>

#include "tests/support/temp_folder.h"

namespace kovalo::testing {

bool StartScene(ChildProcess& child, const std::string& display, const std::string& scene,
                const std::string& variable, const std::string& value,
                const std::string& stderr_path) {
  ChildLaunch launch;
  // On Linux this link leads to the running executable, whatever its name or folder.
  launch.program = "/proc/self/exe";
  launch.args = {"--gtest_filter=" + scene};
  launch.env = {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"}, {variable, value}};
  launch.stderr_path = stderr_path;
  return child.Start(launch);
}

bool AwaitSceneFile(ChildProcess& child, const std::string& file, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (ReadBytes(file).empty() && child.Running() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The file decides, not the child: a scene that wrote it and then exited still counts as shown.
  return !ReadBytes(file).empty();
}

}  // namespace kovalo::testing
