// On Windows the power broadcasts come to the hidden session window
// (quit_requests_win32.cpp), which exists from the toolkit's start, and the
// address and sleep checks need no window (platform/win32/wake_notices_win32.cpp):
// nothing is left to start here.
#include "platform/wake_notices.h"

namespace platform {

void ListenForWakeNotices() {}

}  // namespace platform
