// What an X server tells about a full-screen window in the user's way.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/gui/common/lower_left.h"

namespace platform::gui::qt {

// Whether a window full-screen on `primary` (root coordinates, y downwards)
// holds the user now. With a window manager that names the active window
// (_NET_ACTIVE_WINDOW on the root): that window has _NET_WM_STATE_FULLSCREEN
// and covers `primary`. Without one, where a window's state is a mere
// property nobody acts on: the top-most shown window that is not of process
// `own_pid` covers `primary` and is no desktop background. Small
// override-redirect windows above it (menus, tooltips) are looked through.
bool FullScreenOnPrimary(xcb_connection_t* connection, xcb_window_t root,
                         const common::PixelRect& primary, std::uint32_t own_pid);

}  // namespace platform::gui::qt
