// Start-up and shutdown of the agent.
#pragma once

#include <optional>
#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

// The program's entry point; `pa` is the first command-line argument.
// Never returns.
[[noreturn]] void Main(std::optional<std::string> pa);

// Orderly shutdown: stops the timer (waiting for a running tick), destroys
// `oDlg`, releases and erases the lock file and ends the process.
[[noreturn]] void AppQuit(platform::gui::Dialog* oDlg);

// The value of one environment variable as ANSI text, nothing when unset.
std::optional<std::string> READ_ENV(const std::string& was);

// The customer number: the key up to its first "-", trimmed.
std::string SerialOf(const std::string& key);

// True when the first argument asks for test mode.
bool IsTestMode(const std::optional<std::string>& pa);

}  // namespace kovalo
