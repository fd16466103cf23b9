// A child process for tests: started with posix_spawn, its output in files,
// killed and reaped at the latest when the object goes away.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovalo::testing {

struct ChildLaunch {
  std::string program;            // looked up in PATH unless it holds a '/'
  std::vector<std::string> args;  // without the program name
  // Added to (or replacing in) the test's own environment.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;  // removed from the inherited environment
  std::string stdout_path;             // empty: /dev/null
  std::string stderr_path;             // empty: /dev/null
  std::string working_dir;             // empty: the test's own
};

// A launch with just a program and its arguments.
inline ChildLaunch Command(std::string program, std::vector<std::string> args) {
  ChildLaunch launch;
  launch.program = std::move(program);
  launch.args = std::move(args);
  return launch;
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child in a process group of its own, stdin from /dev/null.
  // XDG_RUNTIME_DIR is set to PrivateRuntimeDir() unless `launch.env` names it.
  // False when the program could not be started (or one is still running).
  bool Start(const ChildLaunch& launch);

  bool Running();
  pid_t Pid() const { return pid_; }

  // Sends `signal` to the child's process group.
  void Kill(int signal);

  // Waits up to `limit` for the child to end. Returns its exit code, or 128 +
  // the signal that ended it; nothing when it is still running.
  std::optional<int> Wait(std::chrono::milliseconds limit);

  // SIGTERM, up to `grace` to end, then SIGKILL. Returns the exit status as
  // Wait() does; nothing when no child was running.
  std::optional<int> Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  // The status of the child once it has ended and been reaped.
  std::optional<int> ExitStatus() const { return status_; }

 private:
  bool Reap(bool block);
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A folder of mode 0700 for XDG_RUNTIME_DIR, made once per test process and
// removed at its end.
const std::string& PrivateRuntimeDir();

// Sets XDG_RUNTIME_DIR of the test process itself to PrivateRuntimeDir(), for
// tests that run Qt in-process.
void UsePrivateRuntimeDir();

}  // namespace kovalo::testing
