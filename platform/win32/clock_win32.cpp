// Local time from the system's own time-zone settings. The C run-time's
// localtime reads a TZ variable of the environment in a form of its own and
// takes a zone name such as "Europe/Berlin" for UTC; the system does not.
#include <windows.h>

#include "platform/common/clock_backend.h"

namespace platform::backend {

LocalDateTime SystemLocalNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace platform::backend
