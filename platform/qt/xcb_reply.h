// What every xcb round trip of the Qt backend needs: replies freed with
// free(), and atoms looked up by name.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::gui::qt {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The atom of that name; with `only_if_exists`, XCB_ATOM_NONE for a name no
// client interned yet (which no window can hold either).
inline xcb_atom_t AtomNamed(xcb_connection_t* connection, const char* name,
                            bool only_if_exists = false) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, only_if_exists ? 1 : 0,
                                            static_cast<uint16_t>(std::strlen(name)), name),
                            nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace platform::gui::qt
