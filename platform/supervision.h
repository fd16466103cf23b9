// The means of the agent's monitor: a small process of the same program that
// starts the agent run, sees how it ends, and starts it again after a crash.
// What counts as a crash and how often to try again is the program's
// business; this only starts, waits and reports.
#pragma once

#include <chrono>
#include <string>

namespace platform {

// How one agent run ended.
struct RunEnd {
  // The monitor itself was asked to end (SIGTERM, SIGINT, SIGHUP); it passed
  // the request on to the run.
  bool stop_requested = false;
  // Ended by a signal (Linux) or an unhandled exception (Windows), not
  // through an exit of its own.
  bool signalled = false;
  // Ended by a request to stop sent to the run alone (Linux: SIGTERM, SIGINT
  // or SIGHUP that the run had no handler for yet).
  bool stop_signal = false;
  int code = 0;       // the exit code, or the signal
  std::string cause;  // "SIGSEGV", "Ausnahme 0xC0000005", "Exit-Status 3"
};

// True in a process that is itself an agent run: started by a monitor
// (Windows), or with KOVALO_OHNE_UEBERWACHUNG in its environment, which runs
// the agent without one (a debugger, a memory measurement).
bool IsAgentRun();

enum class Launched { kAgentHere, kStarted, kFailed };

// Starts one agent run. Linux: forks, and the child gets kAgentHere and goes
// on to be the agent; it ends with the monitor. Windows: starts this program
// again with the same arguments, marked as a run. `restart` tells the run
// that it follows a crash (IsRestartRun).
Launched LaunchAgentRun(bool restart);

// In an agent run: whether it follows a crash of the one before.
bool IsRestartRun();

// Waits for the run to end and says how.
RunEnd WaitForAgentRun();

// Waits `pause`, or less when the monitor is asked to end: then false.
// Windows: for the pause alone the monitor keeps a hidden top-level window of
// the class "KovaloAgentUeberwachung"; a close to it, or the session's end,
// is that request.
bool PauseMonitor(std::chrono::milliseconds pause);

// Whether the desktop session the agent shows itself in still goes on: its
// display still takes connections. A lost connection while it does is a
// crash; without a display the session has ended.
bool SessionGoesOn();

}  // namespace platform
