// The one orderly way out of the program. Every layer may ask for it; only the
// program's top knows what it involves (the timer, the square, the lock), so
// the top installs it and everything below calls AppQuit.
#pragma once

#include <functional>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

using QuitProcedure = std::function<void(platform::gui::Dialog* oDlg)>;

// What the program's top does first: stop the timer (waiting for a running
// tick) and destroy the main window. Installed once before any window can ask
// to quit.
void SetQuitProcedure(QuitProcedure procedure);

// Orderly shutdown: runs the installed procedure for `oDlg`, then releases and
// erases the lock file and ends the process.
[[noreturn]] void AppQuit(platform::gui::Dialog* oDlg);

}  // namespace kovalo
