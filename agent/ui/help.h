// Online help and window placement.
#pragma once

#include <optional>
#include <string>
#include <vector>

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
// The online help, or, while the service gives no answer (and so the help
// pages on its host neither), the help page installed with the program.
void Hilfe(const std::string& thema);

// Where the installed help page may lie for a program in `program_folder`,
// first choice first: beside the program (Windows), in the package's
// documents below its prefix (Linux).
std::vector<std::string> LocalHelpCandidates(const std::string& program_folder, char separator);
// The first candidate that exists, for the running program.
std::optional<std::string> LocalHelpPage();
// Opens the installed help page in the browser; says so when it is missing.
void LocalHelp();

}  // namespace kovalo
