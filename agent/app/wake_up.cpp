#include "agent/app/wake_up.h"

#include "agent/state/state.h"
#include "platform/wake_notices.h"

namespace kovalo {

namespace {

// One resume brings several notices within seconds: the power broadcasts or
// the sleep signal, the clocks, addresses that come up one after another.
// The first makes one attempt; whatever comes in the ticks right after it
// makes at most one more once they are over, which still catches a network
// that needed longer than the first attempt, and never a burst.
constexpr int kFoldTicks = 2;

// The timer's thread alone.
bool g_wanted = false;
int g_folding = 0;

}  // namespace

void AUFGEWACHT() {
  // The listeners start with the first tick that finds the toolkit running.
  platform::ListenForWakeNotices();
  if (platform::TakeWakeNotice()) g_wanted = true;
  if (g_folding > 0) {
    --g_folding;
    return;
  }
  if (!g_wanted) return;
  g_wanted = false;
  g_folding = kFoldTicks;
  RETRY_COUNTER = 0;
  LAST_DOWNLOAD = 0;
}

void ResetWakeUpForTesting() {
  (void)platform::TakeWakeNotice();
  g_wanted = false;
  g_folding = 0;
}

}  // namespace kovalo
