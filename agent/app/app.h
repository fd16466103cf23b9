// The top of the program: start-up, and what the orderly end (AppQuit) does.
#pragma once

#include <optional>
#include <string>

namespace kovalo {

// The exit status of an agent run that ended on purpose without running:
// another agent runs, or its lock cannot be taken. Its monitor ends with 1.
// An orderly end is 0; anything else is a crash to the monitor.
inline constexpr int kExitNotStarted = 76;

// The program's entry point; `pa` is the first command-line argument.
// With `open_settings`, the settings window opens once the agent runs.
// Never returns.
[[noreturn]] void Main(std::optional<std::string> pa, bool open_settings = false);

// True when the first argument asks for test mode.
bool IsTestMode(const std::optional<std::string>& pa);

}  // namespace kovalo
