// Compound font names: point size, a dot, the face ("8.Arial", "8.Courier").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::gui::common {

struct FontName {
  int points = 0;
  std::string face;  // program text (ANSI)
  // The program's "Courier" faces are fixed-pitch; a stand-in must be too.
  bool fixed_pitch = false;
};

// Nothing when the name has no positive whole point size before its dot.
std::optional<FontName> ParseFontName(std::string_view compound_name);

}  // namespace platform::gui::common
