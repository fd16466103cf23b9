// The shell keeps the notification state that its own balloons and toasts
// follow; the agent's box follows it too.
#include <windows.h>

#include <shellapi.h>

#include "platform/gui/user_busy.h"

namespace platform::gui {

bool UserIsBusy() {
  QUERY_USER_NOTIFICATION_STATE state{};
  // Where the shell cannot tell (no shell running, a system without the
  // call), a box shown is better than one held for ever.
  if (FAILED(SHQueryUserNotificationState(&state))) return false;
  switch (state) {
    case QUNS_BUSY:
    case QUNS_RUNNING_D3D_FULL_SCREEN:
    case QUNS_PRESENTATION_MODE:
    case QUNS_QUIET_TIME:
      return true;
    default:
      return false;
  }
}

}  // namespace platform::gui
