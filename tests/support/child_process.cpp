/*
 * Runs a program for a test and ends it at the latest with the object that started it. Start()
 * gathers redirections, signal setup, arguments and environment, hands them to posix_spawnp and
 * keeps the process id. Running(), Wait() and Stop() learn of the child's end through Reap(),
 * which stores the exit code in status_; once it is set, Kill() sends nothing. Children without a
 * runtime folder of their own share one private folder with the test process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace kovalo::testing {
namespace {

// Owns the action list for one spawn. The destructor releases it only if init succeeded, and
// copying is barred because two owners would destroy it twice.
class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

std::string NameOf(const std::string& entry) {
  // Without an equals sign find returns npos, and the whole entry is the name.
  return entry.substr(0, entry.find('='));
}

// Inherited entries that are replaced or unset are dropped first, then the extra ones are
// appended. So a name in both env and unset_env still reaches the child, with the value from env.
std::vector<std::string> ChildEnvironment(const ChildLaunch& launch) {
  std::vector<std::pair<std::string, std::string>> extra = launch.env;
  bool has_runtime = std::any_of(extra.begin(), extra.end(),
                                 [](const auto& kv) { return kv.first == "XDG_RUNTIME_DIR"; });
  if (!has_runtime && !PrivateRuntimeDir().empty()) {
    extra.emplace_back("XDG_RUNTIME_DIR", PrivateRuntimeDir());
  }
  auto replaced = [&](const std::string& name) {
    return std::any_of(extra.begin(), extra.end(),
                       [&](const auto& kv) { return kv.first == name; }) ||
           std::find(launch.unset_env.begin(), launch.unset_env.end(), name) !=
               launch.unset_env.end();
  };
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    if (!replaced(NameOf(text))) result.push_back(text);
  }
  for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
  return result;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn call has returned. The null pointer at the end marks the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int StatusToCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a child ended by SIGKILL, signal 9, gives 137. A child that exits with
  // 137 itself looks the same.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
  Stop(std::chrono::seconds(2));
}

// The source is left with pid -1, so its destructor finds nothing to stop.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far has to be stopped before its id is overwritten, or nobody could reap
    // it any more.
    Stop(std::chrono::seconds(2));
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, {});
  }
  return *this;
}

bool ChildProcess::Start(const ChildLaunch& launch) {
  // Running() also reaps a child that has ended, so the same object can start another one
  // afterwards.
  if (pid_ > 0 && Running()) return false;
  pid_ = -1;
  status_.reset();

  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) return false;
  const std::string out = launch.stdout_path.empty() ? "/dev/null" : launch.stdout_path;
  const std::string err = launch.stderr_path.empty() ? "/dev/null" : launch.stderr_path;
  // Nothing is truncated: output is added to an existing file, and stdout and stderr may name the
  // same file without overwriting each other.
  constexpr int kOutFlags = O_WRONLY | O_CREAT | O_APPEND;
  if (::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
      ::posix_spawn_file_actions_addopen(actions.get(), 1, out.c_str(), kOutFlags, 0644) != 0 ||
      ::posix_spawn_file_actions_addopen(actions.get(), 2, err.c_str(), kOutFlags, 0644) != 0) {
    return false;
  }
  // File actions run in the order they were added, so relative output paths are opened from the
  // test's folder, before the change of directory.
  if (!launch.working_dir.empty() &&
      ::posix_spawn_file_actions_addchdir_np(actions.get(), launch.working_dir.c_str()) != 0) {
    return false;
  }
  // A group of its own lets Kill() reach whatever the child starts, and keeps
  // a terminal's Ctrl-C from reaching it twice.
  sigset_t defaults;
  // Ignored signals and the signal mask survive an exec. Without this reset, a test process that
  // ignores or blocks SIGTERM would pass that on, and Stop() would have to wait out its grace
  // time.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  // Each value set below takes effect only with its flag here. Group 0 makes the child's own id
  // the group id, which is what kill(-pid_) relies on.
  if (::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                                       POSIX_SPAWN_SETSIGMASK) != 0 ||
      ::posix_spawnattr_setpgroup(attributes.get(), 0) != 0 ||
      ::posix_spawnattr_setsigdefault(attributes.get(), &defaults) != 0 ||
      ::posix_spawnattr_setsigmask(attributes.get(), &none) != 0) {
    return false;
  }

  std::vector<std::string> argv_texts{launch.program};
  argv_texts.insert(argv_texts.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env_texts = ChildEnvironment(launch);
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, launch.program.c_str(), actions.get(), attributes.get(),
                          argv.data(), envp.data());
  if (rc != 0) return false;
  pid_ = pid;
  return true;
}

bool ChildProcess::Reap(bool block) {
  // A child can be reaped only once, so a known status is returned without another waitpid.
  if (pid_ <= 0 || status_) return status_.has_value();
  int status = 0;
  pid_t done;
  // A signal arriving in the test process can interrupt the wait; that is no news about the child,
  // so it is tried again.
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    status_ = StatusToCode(status);
    return true;
  }
  if (done < 0) {  // not our child any more; nothing left to wait for
    status_ = -1;
    return true;
  }
  return false;
}

bool ChildProcess::Running() {
  return pid_ > 0 && !Reap(false);
}

void ChildProcess::Kill(int signal) {
  if (pid_ <= 0 || status_) return;
  // A negative id addresses the whole group; if that fails, the child alone is tried.
  if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + limit;
  // The child is checked before the clock, so even a limit of 0 notices one that has already
  // ended.
  while (!Reap(false)) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::optional<int> ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return std::nullopt;
  if (status_) return status_;  // reaped earlier: its id may belong to another process by now
  Kill(SIGTERM);
  if (!Wait(grace)) {
    Kill(SIGKILL);
    // Blocking is fine here because SIGKILL cannot be caught or ignored.
    Reap(true);
  }
  // Whatever the child started in its group goes with it.
  ::kill(-pid_, SIGKILL);
  return status_;
}

const std::string& PrivateRuntimeDir() {
  static const TempFolder folder("kovalo-runtime");
  return folder.Path();
}

void UsePrivateRuntimeDir() {
  // The last argument replaces a value already set. If the folder could not be made, its path is
  // empty and the variable stays as it is.
  if (!PrivateRuntimeDir().empty()) ::setenv("XDG_RUNTIME_DIR", PrivateRuntimeDir().c_str(), 1);
}

}  // namespace kovalo::testing
