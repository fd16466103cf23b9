// The desktop opens the target through "xdg-open" from PATH, started
// directly with the target as its one argument.
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/posix/system_path.h"

extern char** environ;

namespace platform {
namespace {

constexpr auto kWaitForHandOver = std::chrono::seconds(10);

struct SpawnAttributes {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace

void OpenWithDesktop(const std::string& target_name) {
  auto target = posix::SystemPath(target_name);
  if (!target) return;

  SpawnAttributes spawn;
  // The caller's threads may block signals; the opener should start clean.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&spawn.attr, &none);
  posix_spawnattr_setsigdefault(&spawn.attr, &defaults);
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  char program[] = "xdg-open";
  char* argv[] = {program, target->data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, &spawn.actions, &spawn.attr, argv, environ) != 0) return;

  const auto deadline = std::chrono::steady_clock::now() + kWaitForHandOver;
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done == -1 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // It has not finished handing over: stop waiting, but still collect it
  // when it ends so that no zombie stays behind.
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until the process ends.
  }
}

}  // namespace platform
