// Local names (UTF-8) at the doors of the wide-character API, on top of the
// backend's one pair of UTF-16 conversions (wide_text.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::win32 {

// The name in UTF-16; nothing when it is not valid UTF-8: a broken name must
// not silently become another one.
std::optional<std::wstring> WideName(std::string_view local);

// A local name as a path for the wide API: nothing when it is empty, holds a
// zero byte (the system would cut it there and act on another file) or is
// not UTF-8. '/' becomes '\'; a path whose full form is too long for the
// classic limit becomes that full form (made by the system, so relative
// paths and ".." mean what they mean in a short path) behind "\\?\".
std::optional<std::wstring> WidePath(std::string_view local);

// A local name as the shell and Explorer take it: the full path without the
// "\\?\" prefix, which they do not understand. Nothing as for WidePath.
std::optional<std::wstring> ShellPath(std::string_view local);

// What the system names (files, variables, messages) as a local name. An
// unpaired surrogate, possible in file names, becomes U+FFFD.
std::string LocalName(std::wstring_view wide);

}  // namespace platform::win32
