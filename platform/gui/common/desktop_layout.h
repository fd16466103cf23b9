// The screens on the program's desktop.
//
// A window system reports its screens as rectangles in one space for all of
// them, top-left origin, y downwards; that space may start anywhere (a
// screen left of or above the primary one lies at negative values on some
// systems). The program's desktop is the smallest rectangle that holds every
// screen; top-level windows are placed from its lower-left corner, y
// upwards, like everything else in the program.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/gui/common/lower_left.h"
#include "platform/gui/geometry.h"

namespace platform::gui::common {

class DesktopLayout {
 public:
  // No screen: an empty desktop.
  DesktopLayout() = default;
  // `screens` as the system reports them; `primary` indexes the primary
  // screen (out of range: the first).
  DesktopLayout(const std::vector<PixelRect>& screens, std::size_t primary);

  // The whole desktop.
  Size DesktopSize() const;
  // The primary screen, in the program's terms.
  Rect PrimaryScreen() const;

  // A top-level window's outer frame between the program's terms and the
  // system's, rounded to whole pixels on the way there.
  PixelRect ToSystem(const Rect& r) const;
  Rect FromSystem(const PixelRect& r) const;

  // Where a window's outer frame (system terms) goes after the screens
  // changed: nothing while it can still be seen and grabbed (its top
  // corners and its centre lie on screens); otherwise centred on the primary
  // screen, or at the primary screen's top left when it is larger.
  std::optional<PixelRect> BroughtBack(const PixelRect& frame) const;

  bool operator==(const DesktopLayout&) const = default;

 private:
  bool OnAScreen(int x, int y) const;

  std::vector<PixelRect> screens_;  // system terms
  PixelRect bounds_;                // every screen, system terms
  PixelRect primary_;               // system terms
};

}  // namespace platform::gui::common
