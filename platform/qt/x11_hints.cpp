// Hints for the X11 window manager that Qt has no setting for.
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/gui_internal.h"
#include "platform/qt/xcb_reply.h"

namespace platform::gui::qt {

void KeepOffTaskList(QWidget& window) {
  const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* const c = x11->connection();
  static const xcb_atom_t state = AtomNamed(c, "_NET_WM_STATE");
  static const xcb_atom_t wanted[] = {AtomNamed(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                      AtomNamed(c, "_NET_WM_STATE_SKIP_PAGER")};
  if (state == XCB_ATOM_NONE) return;
  const auto id = static_cast<xcb_window_t>(window.winId());

  // Qt merges its own states into what the window holds when it maps it,
  // but a window manager drops them all when the window is withdrawn.
  std::vector<xcb_atom_t> atoms;
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* held = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    atoms.assign(held, held + xcb_get_property_value_length(reply.get()) / 4);
  }
  bool changed = false;
  for (const xcb_atom_t atom : wanted) {
    if (atom == XCB_ATOM_NONE || std::find(atoms.begin(), atoms.end(), atom) != atoms.end())
      continue;
    atoms.push_back(atom);
    changed = true;
  }
  if (!changed) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(atoms.size()), atoms.data());
  xcb_flush(c);
}

}  // namespace platform::gui::qt
