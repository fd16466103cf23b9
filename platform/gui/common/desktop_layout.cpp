#include "platform/gui/common/desktop_layout.h"

#include <algorithm>

namespace platform::gui::common {

DesktopLayout::DesktopLayout(const std::vector<PixelRect>& screens, std::size_t primary) {
  if (screens.empty()) return;
  primary_ = screens[primary < screens.size() ? primary : 0];
  int left = primary_.x;
  int top = primary_.y;
  int right = primary_.x + primary_.width;
  int bottom = primary_.y + primary_.height;
  for (const PixelRect& s : screens) {
    left = std::min(left, s.x);
    top = std::min(top, s.y);
    right = std::max(right, s.x + s.width);
    bottom = std::max(bottom, s.y + s.height);
  }
  bounds_ = {left, top, right - left, bottom - top};
}

Size DesktopLayout::DesktopSize() const {
  return {static_cast<double>(bounds_.width), static_cast<double>(bounds_.height)};
}

Rect DesktopLayout::PrimaryScreen() const {
  return FromSystem(primary_);
}

PixelRect DesktopLayout::ToSystem(const Rect& r) const {
  PixelRect p = ToTopDown(r, bounds_.height);
  p.x += bounds_.x;
  p.y += bounds_.y;
  return p;
}

Rect DesktopLayout::FromSystem(const PixelRect& r) const {
  return FromTopDown({r.x - bounds_.x, r.y - bounds_.y, r.width, r.height}, bounds_.height);
}

}  // namespace platform::gui::common
