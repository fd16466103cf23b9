// Ending the process.
#pragma once

namespace platform {

// QUIT: ends the process at once with the given exit code.
[[noreturn]] void EndProcess(int code);

}  // namespace platform
