/*
 * Opens its own short connection to the display and sends the window a WM_PROTOCOLS client message
 * carrying WM_DELETE_WINDOW, which leaves the closing to the program.
 */
#include "tests/support/x11_window.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace kovalo::testing {

bool RequestWindowClose(const std::string& display, const std::string& window) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) return false;
  // The id must be decimal: base 10 reads "0x1a" as 0.
  const Window target = std::strtoul(window.c_str(), nullptr, 10);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(dpy, target, False, NoEventMask, &event);
  // Waits until the server has processed the event before the connection closes.
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return sent != 0;
}

}  // namespace kovalo::testing
