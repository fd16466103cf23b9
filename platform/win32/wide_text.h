// UTF-16 at the edge of the Windows API: the one pair of conversions between
// the program's code pages and the wide-character functions. Fixed code
// pages (1252 for ANSI, 850 for OEM, UTF-8 for local names), never the
// machine's own ANSI page, so a Polish or Turkish Windows gives the same
// result.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform::win32 {

std::wstring ToWide(std::string_view text, CodePage code_page);
// Characters the code page cannot hold become '?' (never a look-alike).
std::string FromWide(std::wstring_view text, CodePage code_page);

}  // namespace platform::win32
