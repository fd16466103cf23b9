// The program icon as PNG images, one per size, rendered from its scalable
// source when the program is built.
#pragma once

#include <cstddef>
#include <span>

namespace platform::gui::qt {

struct EmbeddedIcon {
  int side;  // pixels, square
  const unsigned char* png;
  std::size_t size;
};

std::span<const EmbeddedIcon> ProgramIconImages();

}  // namespace platform::gui::qt
