/*
 * Starts Windows programs under Wine for the tests and collects what they did. A test first asks
 * whether Wine and the program are present, then launches the program; the launch takes its
 * environment from WineEnvironment, which in turn makes sure a Wine prefix has been set up. Test
 * processes can share that prefix, so its creation is guarded by a file lock and a marker file.
 * Output travels through temporary files that are read back once the child has ended or been
 * stopped.
 */
#include "tests/wine/wine_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/binaries.h"

namespace kovalo::wine {

std::string WindowsBuildDir() {
  const char* dir = std::getenv("KOVALO_WINDOWS_BUILD");
  // A variable that is set but empty counts as unset, so it cannot turn file paths into ones
  // starting at the root.
  if (dir != nullptr && *dir != '\0') return dir;
  return KOVALO_SOURCE_DIR "/build-windows";
}

std::string WindowsFile(const std::string& relative) {
  return WindowsBuildDir() + "/" + relative;
}

namespace {

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string all = path;
  std::size_t start = 0;
  // For "/usr/bin:/bin" start goes 0, 9, 14 and the loop ends, as 14 is past the size of 13; the
  // last entry has no colon, so its end is the size.
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string candidate = all.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> Unavailable(const std::string& program) {
  if (!OnPath("wine")) return "wine is not installed (scripts/build-windows installs it)";
  if (!std::filesystem::exists(program))
    return program + " is missing: run scripts/build-windows first";
  return std::nullopt;
}

std::string WindowsPath(const std::string& linux_path) {
  // "/tmp/a.exe" becomes "Z:\tmp\a.exe"; Wine by default maps drive Z: to the Linux root, so the
  // path given must be absolute.
  std::string path = "Z:" + linux_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

namespace {

// The command must not be empty, as its first element is the program. An empty result means no
// exit code was obtained, and it compares unequal to 0, so callers can test for success with == 0
// alone.
std::optional<int> RunWine(const std::string& prefix, const std::vector<std::string>& command,
                           std::chrono::seconds limit) {
  testing::ChildLaunch launch;
  launch.program = command.front();
  launch.args.assign(command.begin() + 1, command.end());
  launch.env = {
      {"WINEPREFIX", prefix}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  testing::ChildProcess child;
  if (!child.Start(launch)) return std::nullopt;
  return child.Wait(limit);
}

// Made once (about a minute) under a lock, the same way the agent's Wine
// tests make it, so that either may come first.
std::string Prefix() {
  const char* given = std::getenv("KOVALO_WINEPREFIX");
  const std::string prefix =
      given != nullptr && *given != '\0' ? given : testing::BinaryDir() + "/wine-prefix";
  // Written only after both setup commands return 0, so a setup that failed or was interrupted is
  // tried again by the next caller.
  const std::string ready = prefix + "/.kovalo-ready";
  if (std::filesystem::exists(ready)) return prefix;
  std::filesystem::create_directories(prefix);
  const int lock = ::open((prefix + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lock < 0) return prefix;
  ::flock(lock, LOCK_EX);
  // Checked again because another process may have finished the setup while this one waited for
  // the lock.
  if (!std::filesystem::exists(ready)) {
    const bool ok = RunWine(prefix, {"wine", "wineboot", "-i"}, std::chrono::seconds(600)) == 0 &&
                    RunWine(prefix,
                            {"wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v",
                             "Managed", "/t", "REG_SZ", "/d", "N", "/f"},
                            std::chrono::seconds(120)) == 0;
    if (ok) testing::WriteBytes(ready, "ready\n");
    RunWine(prefix, {"wineserver", "-k"}, std::chrono::seconds(20));
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return prefix;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> WineEnvironment() {
  // Wine runs every program elevated, which the setup program refuses but
  // for its test switch; a test of the refusal sets it otherwise.
  return {{"WINEPREFIX", Prefix()},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"KOVALO_SETUP_TEST_ELEVATED", "0"}};
}

WineRun RunWindowsProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env,
                          std::chrono::milliseconds limit) {
  testing::TempFolder output("kovalo-wine");
  testing::ChildLaunch launch;
  launch.program = "wine";
  launch.args.push_back(program);
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.env = WineEnvironment();
  launch.env.insert(launch.env.end(), env.begin(), env.end());
  launch.stdout_path = output.File("out");
  launch.stderr_path = output.File("err");
  WineRun run;
  testing::ChildProcess child;
  // The clock starts after WineEnvironment has returned, so making the prefix on first use counts
  // neither towards took nor towards the limit.
  const auto started = std::chrono::steady_clock::now();
  if (!child.Start(launch)) {
    // The exit code is empty here just as after a timeout; this text tells the two apart.
    run.err = "wine could not be started";
    return run;
  }
  run.exit_code = child.Wait(limit);
  // Taken before the stop below, so its grace period is not included.
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (!run.exit_code) child.Stop(std::chrono::seconds(2));
  run.out = testing::ReadBytes(output.File("out"));
  run.err = testing::ReadBytes(output.File("err"));
  return run;
}

}  // namespace kovalo::wine
