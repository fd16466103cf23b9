/*
 * Converts rectangles between the two conventions by flipping y against the area's height,
 * rounding only towards whole pixels.
 */
#include "platform/gui/common/lower_left.h"

#include <cmath>

namespace platform::gui::common {

PixelRect ToTopDown(const Rect& r, int area_height) {
  const long x = std::lround(r.pos.x);
  // The top edge is rounded, not the bottom: height 100, y 10.5, size 20 gives 69.5, so 70.
  const long top = std::lround(area_height - (r.pos.y + r.size.height));
  const long w = std::lround(r.size.width);
  const long h = std::lround(r.size.height);
  return {static_cast<int>(x), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h)};
}

Rect FromTopDown(const PixelRect& r, int area_height) {
  return Rect{Point{static_cast<double>(r.x), static_cast<double>(area_height - (r.y + r.height))},
              Size{static_cast<double>(r.width), static_cast<double>(r.height)}};
}

}  // namespace platform::gui::common
