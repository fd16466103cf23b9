// Geometry, colours and fonts in the program's own convention.
//
// Pixels; a position is the lower-left corner of a window or control,
// measured from the lower-left corner of its parent's drawing area (of the
// desktop for a top-level window), y growing upwards; sizes are {width,
// height}; the size of a top-level window is its outer size, frame included.
// Fractional values are rounded to whole pixels by the toolkit.
#pragma once

namespace platform::gui {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  Point pos;
  Size size;
  bool operator==(const Rect&) const = default;
};

// Colours: indexes 0..15 of the standard palette, or negative system colours.
namespace colour {
inline constexpr int kBackground = 0;
inline constexpr int kBlue = 1;
inline constexpr int kRed = 2;
inline constexpr int kPink = 3;
inline constexpr int kGreen = 4;
inline constexpr int kCyan = 5;
inline constexpr int kYellow = 6;
inline constexpr int kNeutral = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kDarkBlue = 9;
inline constexpr int kDarkRed = 10;
inline constexpr int kDarkPink = 11;
inline constexpr int kDarkGreen = 12;
inline constexpr int kDarkCyan = 13;
inline constexpr int kBrown = 14;
inline constexpr int kPaleGrey = 15;

inline constexpr int kSysEntryBackground = -47;
inline constexpr int kSysButtonFace = -40;
inline constexpr int kSysButtonText = -58;
}  // namespace colour

// Static text alignment options (bit set).
namespace align {
inline constexpr int kLeft = 0;
inline constexpr int kCentre = 1;
inline constexpr int kRight = 2;
inline constexpr int kVCentre = 4;
}  // namespace align

}  // namespace platform::gui
