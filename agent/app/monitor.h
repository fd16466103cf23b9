// The agent's monitor: the process a start becomes, which runs the agent as
// its child and starts it again when it ends abnormally, so that a crash does
// not stop the bookings until the next log-in. An orderly end (a quit
// request, the end of the session, the setup's close request or forced end)
// ends the monitor with it.
#pragma once

#include <string>

namespace kovalo {

// The exit status with which the setup ends an agent that did not end in
// time when asked: an end on purpose, never followed by a restart.
inline constexpr int kExitEndedBySetup = 77;

// Crash records and the note of a given-up restart: in the data folder.
std::string CrashFolder();

// Becomes the monitor unless this process already is an agent run. Returns
// in the agent run (on Linux the forked child), with whether that run
// follows a crash; the monitor itself never returns.
bool BecomeMonitorUnlessAgentRun();

// In the agent, once it holds the lock: records its crashes, and tells the
// user (and the journal) when the monitor gave up after many crashes.
void PrepareCrashRecords();

}  // namespace kovalo
