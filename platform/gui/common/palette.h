// The standard 16-colour palette and the system colour codes, the same for
// every backend; each backend maps a system colour to its desktop's own.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::gui::common {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Palette index 0..15 -> its colour; nothing for any other number.
std::optional<Rgb> PaletteColour(int colour);

// What a negative system colour code stands for on the desktop.
enum class SystemColour { Window, EntryBackground, ButtonFace, ButtonText };
// Unknown codes take the window colour.
SystemColour SystemColourOf(int code);

}  // namespace platform::gui::common
