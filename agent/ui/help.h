// Online help and window placement.
#pragma once

#include <string>

#include "platform/gui/geometry.h"

namespace kovalo {

platform::gui::Point CenterPos(platform::gui::Size aSize, platform::gui::Size aRefSize);
// The same inside an area that need not start at the desktop's corner (the
// primary screen of several).
platform::gui::Point CenterPos(platform::gui::Size aSize, platform::gui::Rect aRefArea);
// A window of that size in the top right-hand corner of the area.
platform::gui::Point TopRightPos(platform::gui::Size aSize, platform::gui::Rect aArea);
// The help address for a topic.
std::string HelpAddress(const std::string& thema);
void Hilfe(const std::string& thema);

}  // namespace kovalo
