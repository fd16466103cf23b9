// Which of Qt's platforms the program asks for.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::gui::qt {

// True when the program should go through the X server of a Wayland session
// (XWayland): Wayland lets no program place its own windows, and the square
// belongs in the top right-hand corner. Only where the session offers an X
// server (DISPLAY) and nobody chose a platform (QT_QPA_PLATFORM, -platform).
// `env` gives a variable's value, or null when it is unset.
bool WantsX11OnWayland(const std::function<const char*(const char*)>& env,
                       const std::vector<std::string>& args);

}  // namespace platform::gui::qt
