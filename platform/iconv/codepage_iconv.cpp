// Both code pages hold one character per byte, so iconv is asked once for the
// meaning of every byte and the conversions themselves are table look-ups:
// no shared conversion state between threads and no per-call set-up cost.
#include "platform/codepage.h"

#include "platform/common/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

constexpr char32_t kNone = common::kNotUtf8;
using common::AppendUtf8;
using common::NextUtf8;

struct SingleByteCodePage {
  std::array<char32_t, 256> to_unicode{};
  // Indexed by code point up to the highest one the code page holds; 0 means
  // "not representable" except at index 0 itself.
  std::vector<std::uint16_t> from_unicode;

  int ByteFor(char32_t cp) const {
    if (cp >= from_unicode.size()) return -1;
    std::uint16_t v = from_unicode[cp];
    return v == 0 ? -1 : v - 1;
  }
};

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

SingleByteCodePage Build(const char* name) {
  SingleByteCodePage page;
  iconv_t cd = iconv_open("UTF-32LE", name);
  for (int b = 0; b < 256; ++b) {
    char32_t cp = cd == reinterpret_cast<iconv_t>(-1)
                      ? (b < 0x80 ? static_cast<char32_t>(b) : kNone)
                      : DecodeByteWithIconv(cd, static_cast<unsigned char>(b));
    // Windows gives the bytes that Windows-1252 leaves undefined (81 8D 8F
    // 90 9D) the C1 control of the same number, so every byte survives a
    // round trip; iconv calls them invalid.
    if (cp == kNone) cp = static_cast<char32_t>(b);
    page.to_unicode[b] = cp;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);

  char32_t highest = 0;
  for (char32_t cp : page.to_unicode) highest = std::max(highest, cp);
  page.from_unicode.assign(highest + 1, 0);
  for (int b = 255; b >= 0; --b)
    page.from_unicode[page.to_unicode[b]] = static_cast<std::uint16_t>(b + 1);
  return page;
}

// Local text has no single-byte page; callers handle it before asking.
const SingleByteCodePage& Page(CodePage cp) {
  static const SingleByteCodePage ansi = Build("CP1252");
  static const SingleByteCodePage oem = Build("CP850");
  return cp == CodePage::Oem ? oem : ansi;
}

std::string Recode(std::string_view text, CodePage from, CodePage to) {
  static const auto table = [](CodePage f, CodePage t) {
    std::array<char, 256> map{};
    for (int b = 0; b < 256; ++b) {
      int target = Page(t).ByteFor(Page(f).to_unicode[b]);
      map[b] = static_cast<char>(target < 0 ? '?' : target);
    }
    return map;
  };
  static const std::array<char, 256> ansi_to_oem = table(CodePage::Ansi, CodePage::Oem);
  static const std::array<char, 256> oem_to_ansi = table(CodePage::Oem, CodePage::Ansi);
  const auto& map = from == CodePage::Ansi && to == CodePage::Oem ? ansi_to_oem : oem_to_ansi;
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = map[static_cast<unsigned char>(text[i])];
  return out;
}

}  // namespace

std::string ConvToOemCP(std::string_view text) {
  return Recode(text, CodePage::Ansi, CodePage::Oem);
}

std::string ConvToAnsiCP(std::string_view text) {
  return Recode(text, CodePage::Oem, CodePage::Ansi);
}

std::string AnsiToLocal(std::string_view text) {
  return ToSystem(text, CodePage::Ansi);
}

std::string LocalToAnsi(std::string_view text) {
  const SingleByteCodePage& page = Page(CodePage::Ansi);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = NextUtf8(text, pos);
    if (c == kNone) {
      out += text[at];
      continue;
    }
    const int b = page.ByteFor(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

std::string ToSystem(std::string_view text, CodePage cp) {
  if (cp == CodePage::Local) return std::string(text);
  const SingleByteCodePage& page = Page(cp);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) AppendUtf8(out, page.to_unicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string FromSystem(std::string_view text, CodePage cp) {
  if (cp == CodePage::Local) return std::string(text);
  const SingleByteCodePage& page = Page(cp);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = NextUtf8(text, pos);
    int b = c == kNone ? -1 : page.ByteFor(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace platform
