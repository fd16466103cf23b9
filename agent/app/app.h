// The top of the program: start-up, and what the orderly end (AppQuit) does.
#pragma once

#include <optional>
#include <string>

namespace kovalo {

// The program's entry point; `pa` is the first command-line argument.
// Never returns.
[[noreturn]] void Main(std::optional<std::string> pa);

// True when the first argument asks for test mode.
bool IsTestMode(const std::optional<std::string>& pa);

}  // namespace kovalo
