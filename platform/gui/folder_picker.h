// The system's dialog for choosing a folder, for where a file of the
// program's should go when the usual place will not take it.
#pragma once

#include <optional>
#include <string>

namespace platform::gui {

// A modal folder dialog with `title` (program text in the ANSI code page),
// starting in `start` (a local name; empty: the system's choice). The
// chosen folder as a local name without a trailing separator, or nothing
// when the user cancels. GUI thread.
std::optional<std::string> PickFolder(const std::string& title, const std::string& start);

}  // namespace platform::gui
