// The system's choosers for a folder or a file.
#pragma once

#include <optional>
#include <string>

namespace platform::gui {

class Dialog;

// Modal over `owner`, opened at `start` where that names an existing folder
// (or a file in one). Texts and the chosen path are local names (UTF-8);
// nothing when the user cancels. GUI thread.
std::optional<std::string> ChooseFolder(const Dialog& owner, const std::string& title,
                                        const std::string& start);
std::optional<std::string> ChooseFile(const Dialog& owner, const std::string& title,
                                      const std::string& start);

}  // namespace platform::gui
