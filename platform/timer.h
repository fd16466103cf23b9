// SetTimerEvent: runs a block periodically on one worker thread.
#pragma once

#include <functional>
#include <string>

namespace platform {

using TimerBlock = std::function<void()>;

// The worker thread is created at the first call and kept for the process.
// Stops any earlier repetition first and waits until a run in progress has
// finished (so it must not be called from the block itself). Then, with
// `hundredths` > 0, runs `block` every `hundredths` / 100 seconds, one run at
// a time, the first one interval after this call; with 0 nothing further
// runs. Intervals are measured from the start of one run to the start of the
// next; a run that takes longer delays the next one.
void SetTimerEvent(int hundredths, TimerBlock block);

// What a run of the block that ended with an exception is handed to, on the
// worker thread: the exception's text ("unbekannte Ausnahme" for one that
// is no std::exception). Later runs come all the same. Without a hook the
// exception goes unseen.
using TimerErrorHook = std::function<void(const std::string& what)>;
void SetTimerErrorHook(TimerErrorHook hook);

}  // namespace platform
