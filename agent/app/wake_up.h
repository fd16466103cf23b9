// After sleep or on a new network the next tick exchanges at once instead of
// waiting out a pause set before.
#pragma once

namespace kovalo {

// Called by TIMER first: when the system told of a resume or a new network
// since the last tick, clears RETRY_COUNTER and LAST_DOWNLOAD, so that this
// very tick attempts both cycles (after a failure) or does not hold the
// download back (in normal operation). Timer's thread.
void AUFGEWACHT();

// Forgets notices and folded ticks (tests).
void ResetWakeUpForTesting();

}  // namespace kovalo
