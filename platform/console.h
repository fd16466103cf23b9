// Where the output of the command-line options (--version, --help,
// --autostart) goes.
#pragma once

namespace platform {

// Sends the standard output and error to the terminal or console the
// program was started from, when they lead nowhere yet (a windowed program
// on Windows starts without a console of its own). Call before printing.
void UseStartingConsole();

}  // namespace platform
