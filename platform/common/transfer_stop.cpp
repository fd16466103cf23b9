#include "platform/common/transfer_stop.h"

#include <atomic>
#include <cstdint>
#include <limits>

namespace platform::transfer {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

std::atomic<bool> requested{false};
// When even an arriving answer must end, in the clock's ticks; kNever
// until a stop is asked for.
std::atomic<std::int64_t> arriving_until{kNever};

std::int64_t Now() {
  return Clock::now().time_since_epoch().count();
}

}  // namespace

void RequestStop(std::optional<std::chrono::milliseconds> grace) {
  const std::int64_t until =
      grace ? Now() + std::chrono::duration_cast<Clock::duration>(*grace).count() : Now();
  std::int64_t current = arriving_until.load();
  while (until < current && !arriving_until.compare_exchange_weak(current, until)) {
  }
  requested.store(true);
}

bool StopRequested() {
  return requested.load();
}

bool MustStop(bool arriving) {
  if (!requested.load()) return false;
  return !arriving || Now() >= arriving_until.load();
}

void ResetStopForTesting() {
  requested.store(false);
  arriving_until.store(kNever);
}

}  // namespace platform::transfer
