// Whether the user is busy with something a notification would get in the
// way of: a presentation, a full-screen program, quiet hours.
#pragma once

namespace platform::gui {

// As the system sees it now. Windows: the shell's notification state says
// so (presentation mode, a full-screen program, quiet time, busy). X11: the
// active window is full-screen on the primary screen or, where no window
// manager names an active window, the top-most shown window of another
// program covers the whole primary screen. Elsewhere (Wayland, no display)
// nothing tells, and the answer is false. Any thread; after Initialize.
bool UserIsBusy();

}  // namespace platform::gui
