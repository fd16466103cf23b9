// What the program does instead of running as the agent when started with an
// option: switch its start with the desktop session, tell its version.
#pragma once

#include <optional>
#include <string_view>

namespace kovalo {

// When the first argument (system bytes) is one of these options, performs
// it and gives the exit status; otherwise nothing, and the agent runs:
//   --autostart[=status]   whether the desktop session starts the agent
//   --autostart=on|off     switches that for this user
//   --version, --help
std::optional<int> RunCommandLineAction(std::string_view argument);

}  // namespace kovalo
