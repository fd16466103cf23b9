// Whether an address of this computer has changed (a dock, another network,
// a VPN coming up) since the last look. Each user keeps a watch of its own,
// so that one noticing a change takes it from no other.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <iphlpapi.h>

namespace platform::win32 {

class AddressWatch {
 public:
  AddressWatch() {
    overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Arm();
  }
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;
  // Lives as long as the process; the system ends the request with it.

  // True once per change since the last call. Where the system cannot tell
  // (Wine answers without arming), never.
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

}  // namespace platform::win32
