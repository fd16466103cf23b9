#include "platform/clock.h"

namespace platform {

LocalDateTime LocalNow() { return {}; }
std::string DateText(const LocalDateTime&) { return {}; }
std::string TimeText(const LocalDateTime&) { return {}; }
void SetClockForTesting(std::function<LocalDateTime()>) {}
void Pause(int) {}

}  // namespace platform
