// The names of the signals the agent's crash records and its monitor speak
// of. Async-signal-safe: a crash handler looks them up.
#pragma once

#include <signal.h>

namespace platform::posix {

// The signal's name ("SIGSEGV"), or nullptr for one without a name here.
constexpr const char* SignalNameOrNull(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    case SIGKILL:
      return "SIGKILL";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return nullptr;
  }
}

}  // namespace platform::posix
