// The program's geometry (lower-left corners, y upwards, fractional pixels)
// against the toolkits' (top-left corners, y downwards, whole pixels).
#pragma once

#include "platform/gui/geometry.h"

namespace platform::gui::common {

// Whole pixels, origin at the top left of the area, y downwards.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A program rectangle inside an area `area_height` pixels high, rounded to
// the nearest whole pixels.
PixelRect ToTopDown(const Rect& r, int area_height);
Rect FromTopDown(const PixelRect& r, int area_height);

}  // namespace platform::gui::common
