// Both code pages hold one character per byte, so iconv is asked once for the
// meaning of every byte and the conversions themselves are table look-ups:
// no shared conversion state between threads and no per-call set-up cost.
#include <iconv.h>

#include <array>

#include "platform/common/single_byte_page.h"

namespace platform::common {
namespace {

constexpr char32_t kNone = 0xFFFFFFFF;

char32_t DecodeByteWithIconv(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_ptr = in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
      sizeof out - out_left != 4)
    return kNone;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

std::array<char32_t, 256> Characters(const char* name) {
  std::array<char32_t, 256> chars{};
  iconv_t cd = iconv_open("UTF-32LE", name);
  for (int b = 0; b < 256; ++b) {
    char32_t cp = cd == reinterpret_cast<iconv_t>(-1)
                      ? (b < 0x80 ? static_cast<char32_t>(b) : kNone)
                      : DecodeByteWithIconv(cd, static_cast<unsigned char>(b));
    // Windows gives the bytes that Windows-1252 leaves undefined (81 8D 8F
    // 90 9D) the C1 control of the same number, so every byte survives a
    // round trip; iconv calls them invalid.
    if (cp == kNone) cp = static_cast<char32_t>(b);
    chars[b] = cp;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return chars;
}

}  // namespace

const SingleBytePage& PageOf(CodePage cp) {
  static const SingleBytePage ansi(Characters("CP1252"));
  static const SingleBytePage oem(Characters("CP850"));
  return cp == CodePage::Oem ? oem : ansi;
}

}  // namespace platform::common
