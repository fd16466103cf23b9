// The monitor forks the agent run before anything else has happened in the
// process: no thread, no window toolkit. So the child needs no new start of
// the program, and the monitor keeps only the pages it shares with the child
// (the loaded libraries), a few hundred kilobytes of its own. Its signals are
// blocked and taken with sigtimedwait, so it needs no handler.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/signal_names.h"
#include "platform/posix/unique_fd.h"
#include "platform/supervision.h"

namespace platform {
namespace {

pid_t g_run = -1;
bool g_restart_run = false;
bool g_stop_requested = false;
sigset_t g_monitor_signals;
sigset_t g_mask_before;

std::string SignalName(int sig) {
  const char* name = posix::SignalNameOrNull(sig);
  return name != nullptr ? std::string(name) : "Signal " + std::to_string(sig);
}

void BlockMonitorSignals() {
  static bool blocked = false;
  if (blocked) return;
  blocked = true;
  sigemptyset(&g_monitor_signals);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&g_monitor_signals, sig);
  sigprocmask(SIG_BLOCK, &g_monitor_signals, &g_mask_before);
}

void PassOn(int sig) {
  g_stop_requested = true;
  if (g_run > 0) ::kill(g_run, sig == SIGHUP ? SIGTERM : sig);
}

// True when a stop request came within `limit` (or before).
bool TakeSignal(const timespec* limit, bool* child_ended) {
  siginfo_t info{};
  const int sig = limit != nullptr ? sigtimedwait(&g_monitor_signals, &info, limit)
                                   : sigwaitinfo(&g_monitor_signals, &info);
  if (sig == SIGCHLD) {
    *child_ended = true;
    return false;
  }
  if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP) {
    PassOn(sig);
    return true;
  }
  return false;
}

bool Reachable(const std::string& path, bool abstract) {
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  if (path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                path.size() + (abstract ? 0 : 1));
  return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), size) == 0;
}

}  // namespace

bool IsAgentRun() {
  const char* alone = std::getenv("KOVALO_OHNE_UEBERWACHUNG");
  return alone != nullptr && *alone != '\0';
}

Launched LaunchAgentRun(bool restart) {
  BlockMonitorSignals();
  const pid_t monitor = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
    return Launched::kFailed;
  }
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &g_mask_before, nullptr);
    // A monitor that is killed takes its run along, in order: nobody else
    // would watch it, and a later start would find it holding the lock.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != monitor) ::raise(SIGTERM);
    g_restart_run = restart;
    return Launched::kAgentHere;
  }
  g_run = pid;
  return Launched::kStarted;
}

bool IsRestartRun() {
  return g_restart_run;
}

RunEnd WaitForAgentRun() {
  RunEnd end;
  for (;;) {
    int status = 0;
    const pid_t reaped = ::waitpid(g_run, &status, WNOHANG);
    if (reaped == g_run) {
      g_run = -1;
      end.stop_requested = g_stop_requested;
      if (WIFSIGNALED(status)) {
        end.signalled = true;
        end.code = WTERMSIG(status);
        end.cause = SignalName(end.code);
        end.stop_signal = end.code == SIGTERM || end.code == SIGINT || end.code == SIGHUP;
      } else {
        end.code = WEXITSTATUS(status);
        end.cause = "Exit-Status " + std::to_string(end.code);
      }
      return end;
    }
    if (reaped < 0 && errno != EINTR) {
      end.stop_requested = g_stop_requested;
      end.cause = "verloren";
      return end;
    }
    bool child_ended = false;
    TakeSignal(nullptr, &child_ended);
  }
}

bool PauseMonitor(std::chrono::milliseconds pause) {
  const auto end = std::chrono::steady_clock::now() + pause;
  for (;;) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return !g_stop_requested;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec limit{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    bool child_ended = false;
    if (TakeSignal(&limit, &child_ended)) return false;
  }
}

bool SessionGoesOn() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string qpa = platform != nullptr ? platform : "";
  // Windows drawn into memory (tests) know no end of a session.
  if (qpa.starts_with("offscreen") || qpa.starts_with("minimal")) return true;
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') {
    std::string name = display;
    if (name.starts_with("unix:")) name = name.substr(4);
    if (!name.starts_with(":")) return true;  // over the network: no cheap way to tell
    const std::string number = name.substr(1, name.find('.') - 1);
    const std::string path = "/tmp/.X11-unix/X" + number;
    return Reachable(path, false) || Reachable(path, true);
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (wayland != nullptr && *wayland != '\0') {
    const std::string path = std::string(wayland).starts_with("/")
                                 ? std::string(wayland)
                                 : std::string(runtime != nullptr ? runtime : "") + "/" + wayland;
    return Reachable(path, false);
  }
  return false;
}

}  // namespace platform
