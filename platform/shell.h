// Hands an address or a folder to the desktop ("xdg-open" from PATH, with the
// target as its single argument, never through a command interpreter) and
// waits until it has taken the request (at most a few seconds). Reports
// nothing.
#pragma once

#include <string>

namespace platform {

void OpenWithDesktop(const std::string& ansi_target);

}  // namespace platform
