/*
 * Decides from the environment and the command line whether to ask for X11 in a Wayland session.
 * An explicit choice of platform ends the matter first, then a display must be named, and then
 * either of two signs of Wayland is enough.
 */
#include "platform/qt/session_platform.h"

#include <string_view>

namespace platform::gui::qt {

namespace {

// A variable set to an empty string counts as unset.
bool Set(const char* value) {
  return value != nullptr && *value != '\0';
}

}  // namespace

bool WantsX11OnWayland(const std::function<const char*(const char*)>& env,
                       const std::vector<std::string>& args) {
  if (Set(env("QT_QPA_PLATFORM"))) return false;
  for (const std::string& arg : args) {
    // Qt takes its options with one dash or two.
    if (arg == "-platform" || arg == "--platform") return false;
  }
  if (!Set(env("DISPLAY"))) return false;
  const char* session = env("XDG_SESSION_TYPE");
  // The null check must come first: a string_view cannot be made from a null pointer.
  return Set(env("WAYLAND_DISPLAY")) ||
         (session != nullptr && std::string_view(session) == "wayland");
}

}  // namespace platform::gui::qt
