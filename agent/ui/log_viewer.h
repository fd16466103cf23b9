// The read-only log viewer.
#pragma once

#include <optional>
#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

std::string MINI_EDIT_K(const std::optional<std::string>& cFileName = std::nullopt,
                        const std::optional<std::string>& ti = std::nullopt,
                        const std::optional<std::string>& cText = std::nullopt, int startzeile = 1,
                        platform::gui::Dialog* parent = nullptr);
std::string WINDOWSUMBRUCH(const std::string& htm);

}  // namespace kovalo
