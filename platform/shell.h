// Hands an address or a folder to the desktop ("xdg-open" from PATH, with the
// target as its single argument, never through a command interpreter) and
// waits until it has taken the request (at most a few seconds). Reports
// nothing.
#pragma once

#include <string>

namespace platform {

// `target` is an address or a local name (a folder).
void OpenWithDesktop(const std::string& target);

}  // namespace platform
