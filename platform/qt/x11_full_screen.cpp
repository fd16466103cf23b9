/*
 * Asks the X server whether a foreign window fills the primary screen, by blocking requests whose
 * failure counts as no. The active window named on the root decides alone if there is one;
 * otherwise the root's children are searched from the top. Both paths read properties through
 * Values32 and compare rectangles through Covers, and nothing is kept between calls.
 */
#include "platform/qt/x11_full_screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/xcb_reply.h"

namespace platform::gui::qt {

namespace {

// An atom nobody interned yet is held by no window either.
xcb_atom_t ExistingAtom(xcb_connection_t* c, const char* name) {
  return AtomNamed(c, name, true);
}

// Reads at most 256 values and leaves the property in place. A missing property, another type or
// format, or a window that has gone all give an empty list.
std::vector<std::uint32_t> Values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                    xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 256), nullptr));
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes make 3 values.
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// An atom that does not exist must not match a zero in the list.
bool Holds(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

bool Covers(xcb_connection_t* c, xcb_window_t window, xcb_window_t root,
            const common::PixelRect& primary) {
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  // A window's geometry is relative to its parent, which may be a window manager's frame, so its
  // origin is translated to root coordinates.
  const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
  if (!geometry || !origin) return false;
  const int left = origin->dst_x;
  const int top = origin->dst_y;
  // Larger windows count too: on a 1920 by 1080 screen at (0, 0), a window at (-1, -1) sized 1922
  // by 1082 reaches 1921 and 1081, and so covers it.
  return left <= primary.x && top <= primary.y &&
         left + geometry->width >= primary.x + primary.width &&
         top + geometry->height >= primary.y + primary.height;
}

}  // namespace

bool FullScreenOnPrimary(xcb_connection_t* c, xcb_window_t root, const common::PixelRect& primary,
                         std::uint32_t own_pid) {
  const xcb_atom_t full_screen = ExistingAtom(c, "_NET_WM_STATE_FULLSCREEN");

  const std::vector<std::uint32_t> active =
      Values32(c, root, ExistingAtom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  // An absent or zero active window leads on to the search below; any other gives the final answer
  // here.
  if (!active.empty() && active[0] != XCB_WINDOW_NONE) {
    const auto window = static_cast<xcb_window_t>(active[0]);
    return Holds(Values32(c, window, ExistingAtom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM),
                 full_screen) &&
           Covers(c, window, root, primary);
  }

  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const xcb_atom_t pid = ExistingAtom(c, "_NET_WM_PID");
  const xcb_atom_t type = ExistingAtom(c, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t desktop = ExistingAtom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
  // Bottom to top in the tree's order: look from the top down.
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    const xcb_window_t window = children[i];
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A window may vanish after the tree was read, which leaves no reply; hidden and input-only
    // windows show nothing.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
      continue;
    }
    const std::vector<std::uint32_t> owner = Values32(c, window, pid, XCB_ATOM_CARDINAL);
    // A window that does not state its process is treated as foreign.
    if (!owner.empty() && owner[0] == own_pid) continue;
    const bool covers = Covers(c, window, root, primary);
    if (attributes->override_redirect && !covers) continue;
    // The first window to get this far decides, and those beneath it are not examined.
    return covers && !Holds(Values32(c, window, type, XCB_ATOM_ATOM), desktop);
  }
  return false;
}

}  // namespace platform::gui::qt
