#include <atomic>
#include <mutex>
#include <optional>

#include "platform/common/wake_backend.h"
#include "platform/wake_notices.h"

namespace platform {

namespace {

// Sleep shorter than this is not worth an exchange, and the two clocks may
// drift apart by a few milliseconds on their own.
constexpr std::chrono::milliseconds kSleepWorthTelling{2000};

std::atomic<bool> g_notice{false};

struct SleptClock {
  std::mutex mutex;
  std::function<std::chrono::milliseconds()> for_testing;
  std::optional<std::chrono::milliseconds> last;
};

SleptClock& Slept() {
  static SleptClock clock;
  return clock;
}

bool SleptSinceLastLook() {
  SleptClock& clock = Slept();
  std::lock_guard lock(clock.mutex);
  const std::chrono::milliseconds now =
      clock.for_testing ? clock.for_testing() : backend::SleptSoFar();
  const bool slept = clock.last && now - *clock.last >= kSleepWorthTelling;
  clock.last = now;
  return slept;
}

}  // namespace

void NoteWakeNotice() {
  g_notice.store(true);
}

bool TakeWakeNotice() {
  if (SleptSinceLastLook()) NoteWakeNotice();
  if (backend::AddressesChanged()) NoteWakeNotice();
  return g_notice.exchange(false);
}

void SetSleptClockForTesting(std::function<std::chrono::milliseconds()> slept) {
  SleptClock& clock = Slept();
  std::lock_guard lock(clock.mutex);
  clock.for_testing = std::move(slept);
  clock.last.reset();  // a new clock starts from where it stands
}

}  // namespace platform
