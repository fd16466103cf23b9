/*
 * Keeps the screens in system coordinates, with their bounding box computed once in the
 * constructor. Conversions shift by that box's origin and flip y against its height, so negative
 * screen positions work. The window check stays in system terms throughout.
 */
#include "platform/gui/common/desktop_layout.h"

#include <algorithm>

namespace platform::gui::common {

DesktopLayout::DesktopLayout(const std::vector<PixelRect>& screens, std::size_t primary) {
  if (screens.empty()) return;
  screens_ = screens;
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
  // Screens {0,0,1920,1080} and {-1280,0,1280,1024} give {-1280,0,3200,1080}; a primary at system
  // x 0 then has program x 1280.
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

bool DesktopLayout::OnAScreen(int x, int y) const {
  return std::any_of(screens_.begin(), screens_.end(), [x, y](const PixelRect& s) {
    // Right and bottom edges are exclusive, so a pixel on the seam belongs to one neighbour only.
    return x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height;
  });
}

std::optional<PixelRect> DesktopLayout::BroughtBack(const PixelRect& frame) const {
  if (screens_.empty()) return std::nullopt;
  // The last pixel inside the frame, so that a frame ending exactly at a
  // screen's edge counts as on it.
  const int right = frame.x + std::max(frame.width, 1) - 1;
  const int bottom = frame.y + std::max(frame.height, 1) - 1;
  const int centre_x = frame.x + (right - frame.x) / 2;
  const int centre_y = frame.y + (bottom - frame.y) / 2;
  // Tested against the screens, not bounds_, which can include gaps no screen covers. Each point
  // may lie on a different screen.
  if (OnAScreen(frame.x, frame.y) && OnAScreen(right, frame.y) && OnAScreen(centre_x, centre_y)) {
    return std::nullopt;
  }
  PixelRect moved = frame;
  // Clamping at 0 keeps an oversized frame's top left on the screen.
  moved.x = primary_.x + std::max(0, (primary_.width - frame.width) / 2);
  moved.y = primary_.y + std::max(0, (primary_.height - frame.height) / 2);
  return moved;
}

}  // namespace platform::gui::common
