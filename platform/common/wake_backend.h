// What each system supplies behind platform/wake_notices.h; the shared part
// (platform/common/wake_notices.cpp) keeps the notice and the test seam.
#pragma once

#include <chrono>

namespace platform::backend {

// How long the computer has been asleep since it started, as the difference
// of a clock that runs through sleep and one that stops; only its growth is
// used.
std::chrono::milliseconds SleptSoFar();

// True once for every change of this computer's addresses since the last
// call that the system reports without a window; false where it reports none
// that way.
bool AddressesChanged();

}  // namespace platform::backend
