// Hands an address or a folder to the desktop, which opens it in the browser
// or the file browser, and waits until it has taken the request (at most a
// few seconds). The target goes over as one single argument, never through a
// command interpreter. Reports nothing.
#pragma once

#include <string>

namespace platform {

// `target` is an address or a local name (a folder).
void OpenWithDesktop(const std::string& target);

}  // namespace platform
