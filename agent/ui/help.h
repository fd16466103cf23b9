// Online help and window placement.
#pragma once

#include <string>

#include "platform/gui/geometry.h"

namespace kovalo {

platform::gui::Point CenterPos(platform::gui::Size aSize, platform::gui::Size aRefSize);
// The help address for a topic.
std::string HelpAddress(const std::string& thema);
void Hilfe(const std::string& thema);

}  // namespace kovalo
