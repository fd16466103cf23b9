// Notices that this computer woke from sleep or that its network changed.
// After either the network the service is reached over may be a new one, so
// a pause the exchange set itself before no longer means anything.
#pragma once

#include <chrono>
#include <functional>

namespace platform {

// Starts listening to the notices the system sends: the login manager's
// sleep signal and the network state where the toolkit has them, the power
// broadcasts of Windows. The listeners live on the GUI thread; this may be
// called on any thread and as often as wanted (only the first call that
// finds the toolkit started does anything).
void ListenForWakeNotices();

// True when a notice came since the last call; any number of them count as
// one. Also looks, on the caller's thread, whether the computer slept since
// the last call (the time the system clock counts and the monotonic clock
// does not has grown) and, on Windows, whether its addresses changed: cheap
// enough for every tick. The first call only takes the starting point.
bool TakeWakeNotice();

// A notice came. Called by the listeners on any thread, and by tests.
void NoteWakeNotice();

// Tests replace the measure of how long the computer has slept since it
// started; an empty function restores the system's.
void SetSleptClockForTesting(std::function<std::chrono::milliseconds()> slept);

}  // namespace platform
