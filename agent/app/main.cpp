// kovalo_agent: the desktop exchange agent.
#include <optional>
#include <string>
#include <string_view>

#include "agent/app/app.h"
#include "agent/app/command_line.h"
#include "agent/app/monitor.h"
#include "agent/app/settings_request.h"
#include "platform/codepage.h"
#include "platform/gui/application.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  platform::KeepFreedMemory();
  // Options need no display: they work from a terminal or an installer.
  if (argc > 1) {
    if (std::optional<int> status = kovalo::RunCommandLineAction(argv[1])) return *status;
  }
  // The running agent opens its settings; with none running, this start
  // becomes the agent and opens them itself.
  const bool open_settings = argc > 1 && std::string_view(argv[1]) == kovalo::kSettingsOption;
  if (open_settings && kovalo::AskRunningAgentForSettings()) return 0;
  // From here on this start is the monitor, and its child (or, on Windows,
  // the program started again) the agent. Before the window toolkit: the
  // monitor never shows anything.
  const bool restart = kovalo::BecomeMonitorUnlessAgentRun();
  platform::gui::Initialize(argc, argv);
  std::optional<std::string> pa;
  if (argc > 1 && !open_settings) pa = platform::FromSystem(argv[1]);
  kovalo::Main(pa, open_settings && !restart);
}
