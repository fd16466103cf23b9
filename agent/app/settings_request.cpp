#include "agent/app/settings_request.h"

#include <optional>

#include "agent/ui/config_window.h"
#include "platform/environment.h"
#include "platform/gui/application.h"
#include "platform/request_channel.h"

namespace kovalo {

namespace {
constexpr const char* kSettingsRequest = "einstellungen";
bool g_settings_open = false;  // GUI thread
}  // namespace

void OpenSettings(platform::gui::Dialog* oDlg) {
  // The window is modal: a second one would run inside the first one's
  // loop. The open one (or what it opened in turn) comes to the front.
  if (g_settings_open) {
    platform::gui::RaiseModalWindow();
    return;
  }
  g_settings_open = true;
  Konfigfenster(oDlg);
  g_settings_open = false;
}

void AnswerSettingsRequests(platform::gui::Dialog* oDlg) {
  const std::optional<std::string> folder = platform::DataFolder();
  if (!folder) return;
  // Without the channel the agent still runs; only --einstellungen cannot
  // reach it.
  platform::ListenForRequests(*folder, [oDlg](const std::string& request) {
    if (request == kSettingsRequest) platform::gui::RunOnGuiThread([oDlg] { OpenSettings(oDlg); });
  });
}

bool AskRunningAgentForSettings() {
  const std::optional<std::string> folder = platform::DataFolder();
  return folder && platform::SendRequest(*folder, kSettingsRequest);
}

}  // namespace kovalo
