#include "platform/gui/common/palette.h"

#include <array>

#include "platform/gui/geometry.h"

namespace platform::gui::common {

std::optional<Rgb> PaletteColour(int colour) {
  // Every index its own colour; the status colours 3, 4, 5 and 7 lie far
  // apart so the 12-pixel square reads at a glance. 7 is black, well away
  // from both greys.
  static constexpr std::array<Rgb, 16> kPalette = {{
      {0xFF, 0xFF, 0xFF},  // 0 white
      {0x00, 0x00, 0xFF},  // 1 blue
      {0xFF, 0x00, 0x00},  // 2 red
      {0xFF, 0x00, 0xFF},  // 3 pink
      {0x00, 0xFF, 0x00},  // 4 green
      {0x00, 0xFF, 0xFF},  // 5 cyan
      {0xFF, 0xFF, 0x00},  // 6 yellow
      {0x00, 0x00, 0x00},  // 7 neutral
      {0x80, 0x80, 0x80},  // 8 dark grey
      {0x00, 0x00, 0x80},  // 9 dark blue
      {0x80, 0x00, 0x00},  // 10 dark red
      {0x80, 0x00, 0x80},  // 11 dark pink
      {0x00, 0x80, 0x00},  // 12 dark green
      {0x00, 0x80, 0x80},  // 13 dark cyan
      {0x80, 0x80, 0x00},  // 14 brown
      {0xCC, 0xCC, 0xCC},  // 15 pale grey
  }};
  if (colour < 0 || colour >= static_cast<int>(kPalette.size())) return std::nullopt;
  return kPalette[static_cast<std::size_t>(colour)];
}

SystemColour SystemColourOf(int code) {
  switch (code) {
    case colour::kSysEntryBackground:
      return SystemColour::EntryBackground;
    case colour::kSysButtonFace:
      return SystemColour::ButtonFace;
    case colour::kSysButtonText:
      return SystemColour::ButtonText;
    default:
      return SystemColour::Window;
  }
}

}  // namespace platform::gui::common
