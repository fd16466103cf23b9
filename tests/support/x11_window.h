// What a window manager would do for a user on a private X server: ask a
// window to close, the way its close button does.
#pragma once

#include <string>

namespace kovalo::testing {

// Sends WM_DELETE_WINDOW to `window` (an X window id as xdotool prints it)
// on `display`. False when the display or the window cannot be reached.
bool RequestWindowClose(const std::string& display, const std::string& window);

}  // namespace kovalo::testing
