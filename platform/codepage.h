// Code pages at the platform boundary.
//
// Two kinds of text live in the program. What the service reads or sends
// (request fields, answers, received file names and contents, the logs, the
// notification texts) and the program's own fixed texts are Windows-1252
// bytes ("ANSI"; "OEM" texts are CP850). Local names (paths, environment
// values, the settings in config.ini) are UTF-8 ("Local"), so that a folder
// below /home/дмитрий or C:\Users\李雷 survives the trip from the system to
// the disk and back; on Linux they are the system's own bytes as they stand.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class CodePage { Ansi, Oem, Local };

// ANSI -> OEM. Characters without an OEM form become '?'. (Not AnsiToOem:
// <windows.h> takes that name for a macro.)
std::string ConvToOemCP(std::string_view text);
// OEM -> ANSI. Characters without an ANSI form become '?'.
std::string ConvToAnsiCP(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values beyond U+10FFFF), the form local names are carried in.
bool IsUtf8(std::string_view text);

// A service or program text as a local name (UTF-8). Loses nothing.
std::string AnsiToLocal(std::string_view text);
// A local name for the service: letters Windows-1252 cannot hold become '?';
// a byte that is not part of valid UTF-8 is taken as a Windows-1252 byte.
std::string LocalToAnsi(std::string_view text);

// Text in the given code page -> the system's encoding (UTF-8 here), and
// back. Local text passes unchanged. Characters the target cannot hold
// become '?'.
std::string ToSystem(std::string_view text, CodePage cp = CodePage::Ansi);
std::string FromSystem(std::string_view text, CodePage cp = CodePage::Ansi);

}  // namespace platform
