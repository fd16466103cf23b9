// Only X11 lets a program see other programs' windows; Wayland and the
// offscreen platform tell nothing.
#include <QGuiApplication>

#include <unistd.h>

#include "platform/gui/user_busy.h"
#include "platform/qt/gui_internal.h"
#include "platform/qt/x11_full_screen.h"

namespace platform::gui {

bool UserIsBusy() {
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  // libxcb serialises requests itself: the timer's thread may ask on the
  // connection that Qt reads events from.
  xcb_connection_t* const c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (screen == nullptr) return false;
  const common::DesktopLayout desktop = qt::Desktop();
  return qt::FullScreenOnPrimary(c, screen->root, desktop.ToSystem(desktop.PrimaryScreen()),
                                 static_cast<std::uint32_t>(::getpid()));
}

}  // namespace platform::gui
