// A code page with one character per byte, as tables both ways. Each backend
// says where the two pages' characters come from (PageOf); the conversions of
// platform/codepage.h are the same table look-ups everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/codepage.h"

namespace platform::common {

class SingleBytePage {
 public:
  // `to_unicode`: the character of every byte.
  explicit SingleBytePage(const std::array<char32_t, 256>& to_unicode);

  char32_t CharOf(unsigned char byte) const { return to_unicode_[byte]; }
  // The byte for `cp`, the lowest when several have it; -1 when none has.
  int ByteFor(char32_t cp) const { return cp < from_unicode_.size() ? from_unicode_[cp] : -1; }

 private:
  std::array<char32_t, 256> to_unicode_;
  std::vector<std::int16_t> from_unicode_;  // by code point; -1: none
};

// The backend's page for Ansi or Oem; Local text has no single-byte page and
// never reaches it.
const SingleBytePage& PageOf(CodePage cp);

}  // namespace platform::common
