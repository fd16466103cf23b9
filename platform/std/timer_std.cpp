#include "platform/timer.h"

namespace platform {

void SetTimerEvent(int, TimerBlock) {}

}  // namespace platform
