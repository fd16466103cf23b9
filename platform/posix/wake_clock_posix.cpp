// Linux's boot clock counts the time the computer slept and its monotonic
// clock does not, so their difference grows by each sleep. It needs no
// service and no permission, and so works where the login manager's signal
// does not reach (no system bus, another init system, a container).
#include <time.h>

#include "platform/common/wake_backend.h"

namespace platform::backend {

namespace {

std::chrono::nanoseconds Read(clockid_t id) {
  timespec t{};
  if (::clock_gettime(id, &t) != 0) return {};
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

std::chrono::milliseconds SleptSoFar() {
#if defined(CLOCK_BOOTTIME)
  return std::chrono::duration_cast<std::chrono::milliseconds>(Read(CLOCK_BOOTTIME) -
                                                               Read(CLOCK_MONOTONIC));
#else
  return {};
#endif
}

// Address changes reach the program through the toolkit's network
// information (platform/qt/wake/).
bool AddressesChanged() {
  return false;
}

}  // namespace platform::backend
