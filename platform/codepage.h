// Code-page conversions at the platform boundary.
//
// The program's own texts are byte strings in the Windows ANSI code page
// (Windows-1252); the service speaks it too. "OEM" texts are CP850. Names that
// leave the program (file paths, the environment, the screen) are converted to
// and from the system's encoding (UTF-8 here) by the platform itself, so code
// outside platform/ only ever sees ANSI or OEM bytes.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class CodePage { Ansi, Oem };

// ConvToOemCP: ANSI -> OEM. Characters without an OEM form become '?'.
std::string AnsiToOem(std::string_view text);
// ConvToAnsiCP: OEM -> ANSI. Characters without an ANSI form become '?'.
std::string OemToAnsi(std::string_view text);

// Program text (in the given code page) -> system encoding, and back.
// Characters that the target cannot hold become '?'.
std::string ToSystem(std::string_view text, CodePage cp = CodePage::Ansi);
std::string FromSystem(std::string_view text, CodePage cp = CodePage::Ansi);

}  // namespace platform
