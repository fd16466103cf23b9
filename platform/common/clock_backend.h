// What each backend supplies behind platform/clock.h; the shared part
// (platform/std/clock_std.cpp) puts the test clock in front of it.
#pragma once

#include "platform/clock.h"

namespace platform::backend {

// The present local date and time as the system's own time-zone settings
// give it.
LocalDateTime SystemLocalNow();

}  // namespace platform::backend
