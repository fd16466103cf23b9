/*
 * Splits a compound font name at its first dot into a point size and a face, and derives from the
 * face whether it is fixed-pitch.
 */
#include "platform/gui/common/font_name.h"

#include <charconv>

namespace platform::gui::common {

namespace {
bool StartsCaseless(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}
}  // namespace

std::optional<FontName> ParseFontName(std::string_view compound_name) {
  const std::size_t dot = compound_name.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  int points = 0;
  const char* first = compound_name.data();
  const auto [end, ec] = std::from_chars(first, first + dot, points);
  // The number must fill everything before the dot, so "8x.Arial" is rejected, as are zero,
  // negative and overflowing sizes.
  if (ec != std::errc() || end != first + dot || points <= 0) return std::nullopt;
  FontName name;
  name.points = points;
  name.face = std::string(compound_name.substr(dot + 1));
  // Either exactly "Courier" or "Courier" plus a space, in any case: "courier new" matches,
  // "CourierX" does not.
  name.fixed_pitch = name.face.size() == 7 ? StartsCaseless(name.face, "Courier")
                                           : StartsCaseless(name.face, "Courier ");
  return name;
}

}  // namespace platform::gui::common
