// Sleep and new addresses on Windows, for platform/wake_notices.h. The power
// broadcasts reach a window (platform/win32/gui/quit_requests_win32.cpp);
// these two need none and so also hold where no broadcast came.
#include <windows.h>
// After windows.h, which it needs.
#include <iphlpapi.h>

#include "platform/common/wake_backend.h"

namespace platform::backend {

namespace {

// The system signals the event when an IPv4 address of this computer
// changes (a dock, another network, a VPN). Where it cannot tell (Wine
// answers without arming), nothing is reported.
class AddressWatch {
 public:
  AddressWatch() {
    overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Arm();
  }
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;
  // Lives as long as the process; the system ends the request with it.

  bool Changed() {
    if (!armed_ || WaitForSingleObject(overlapped_.hEvent, 0) != WAIT_OBJECT_0) return false;
    ResetEvent(overlapped_.hEvent);
    Arm();
    return true;
  }

 private:
  void Arm() {
    HANDLE handle = nullptr;
    armed_ = overlapped_.hEvent != nullptr &&
             NotifyAddrChange(&handle, &overlapped_) == ERROR_IO_PENDING;
  }
  OVERLAPPED overlapped_{};
  bool armed_ = false;
};

}  // namespace

// The tick count runs through sleep and hibernation, the unbiased interrupt
// time stops for them.
std::chrono::milliseconds SleptSoFar() {
  ULONGLONG awake = 0;  // in units of 100 ns
  if (!QueryUnbiasedInterruptTime(&awake)) return {};
  return std::chrono::milliseconds(static_cast<long long>(GetTickCount64()) -
                                   static_cast<long long>(awake / 10000));
}

bool AddressesChanged() {
  static AddressWatch watch;
  return watch.Changed();
}

}  // namespace platform::backend
