// The end of the run stops every transfer: at once, or, for an answer that
// has begun to arrive, once it has had a grace to finish. The service counts
// a download answer as delivered as soon as it sends it; cutting it off at
// the quit would throw a booking away.
#pragma once

#include <chrono>
#include <optional>

namespace platform::transfer {

// Asks every transfer to stop; with `grace`, one whose answer is arriving
// may go on until the grace has passed. A later call can only make the
// stop harder (an earlier end), never softer.
void RequestStop(std::optional<std::chrono::milliseconds> grace);

// Whether a stop was asked for: no transfer begins after it.
bool StopRequested();

// Whether a transfer in flight must end now; `arriving`: bytes of its answer
// have come.
bool MustStop(bool arriving);

// Back to transferring (tests).
void ResetStopForTesting();

}  // namespace platform::transfer
