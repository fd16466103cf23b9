// UTF-8 one code point at a time, for the code-page conversions of every
// backend.
#pragma once

#include <string>
#include <string_view>

namespace platform::common {

inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

void AppendUtf8(std::string& out, char32_t cp);

// Decodes the character at `pos` and moves past it. A malformed, overlong or
// surrogate sequence gives kNotUtf8 and moves one byte, so that each broken
// byte counts once.
char32_t NextUtf8(std::string_view s, std::size_t& pos);

}  // namespace platform::common
