// Sleep and new addresses on Windows, for platform/wake_notices.h. The power
// broadcasts reach a window (platform/win32/gui/quit_requests_win32.cpp);
// these two need none and so also hold where no broadcast came.
#include <windows.h>

#include "platform/common/wake_backend.h"
#include "platform/win32/address_watch.h"

namespace platform::backend {

// The tick count runs through sleep and hibernation, the unbiased interrupt
// time stops for them.
std::chrono::milliseconds SleptSoFar() {
  ULONGLONG awake = 0;  // in units of 100 ns
  if (!QueryUnbiasedInterruptTime(&awake)) return {};
  return std::chrono::milliseconds(static_cast<long long>(GetTickCount64()) -
                                   static_cast<long long>(awake / 10000));
}

bool AddressesChanged() {
  static win32::AddressWatch watch;
  return watch.Changed();
}

}  // namespace platform::backend
