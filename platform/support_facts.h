// What a support report asks of the system besides the way to the service:
// the system's name and version, the user's desktop folder, and the file
// browser showing a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The system and its version in one line, as a person reads it
// ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64"; "Windows
// 10.0 Build 19045, x64"), with what runs it where that is not the system
// itself (Wine). A local name.
std::string SystemDescription();

// The user's desktop folder (XDG's DESKTOP, Windows' FOLDERID_Desktop), a
// local name without a trailing separator; nothing when the system names none
// that exists.
std::optional<std::string> DesktopFolder();

// Opens the folder of `path` in the file browser, with the file selected
// where the desktop allows it (Explorer does; on Linux the folder is handed
// to xdg-open). Reports nothing.
void ShowFileInFolder(const std::string& path);

// The program's command-line arguments after its name, as local names; on
// Windows from the wide command line, so that a path in any script survives.
std::vector<std::string> ProgramArguments();

}  // namespace platform
