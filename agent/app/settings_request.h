// The settings window on request: from a click on the square, from the
// prompt for the key, or from a second start with --einstellungen (for those
// who reach the desktop by keyboard or screen reader, not by a 12-pixel
// square).
#pragma once

#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

inline constexpr const char* kSettingsOption = "--einstellungen";

// Opens the settings window over the main window unless it is open already.
// GUI thread.
void OpenSettings(platform::gui::Dialog* oDlg);

// Lets later starts with --einstellungen reach this agent. Call while
// holding the lock.
void AnswerSettingsRequests(platform::gui::Dialog* oDlg);

// For a start with --einstellungen: true when a running agent of this
// user's data folder took the request.
bool AskRunningAgentForSettings();

}  // namespace kovalo
