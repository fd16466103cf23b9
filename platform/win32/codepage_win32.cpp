// Windows-1252 and CP850 from tables built into the program, never the
// machine's ANSI or OEM page: a Polish or Turkish Windows must convert the
// service's texts exactly as a German one does. Bytes that Windows-1252
// leaves undefined (81 8D 8F 90 9D) stand for the C1 control of the same
// number, as Windows itself has them, so every byte survives a round trip.
#include "platform/codepage.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/common/utf8.h"

namespace platform {
namespace {

// The upper halves; both pages are ASCII below 0x80.
constexpr std::array<char16_t, 128> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

constexpr std::array<char16_t, 128> kOemHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct SingleBytePage {
  std::array<char32_t, 256> to_unicode{};
  std::vector<std::int16_t> from_unicode;  // by code point; -1: not representable

  explicit SingleBytePage(const std::array<char16_t, 128>& high) {
    char32_t highest = 0x7F;
    for (int b = 0; b < 256; ++b) {
      to_unicode[b] = b < 0x80 ? static_cast<char32_t>(b) : high[b - 0x80];
      if (to_unicode[b] > highest) highest = to_unicode[b];
    }
    from_unicode.assign(highest + 1, -1);
    for (int b = 255; b >= 0; --b) from_unicode[to_unicode[b]] = static_cast<std::int16_t>(b);
  }

  int ByteFor(char32_t cp) const { return cp < from_unicode.size() ? from_unicode[cp] : -1; }
};

// Local text has no single-byte page; callers handle it before asking.
const SingleBytePage& Page(CodePage cp) {
  static const SingleBytePage ansi(kAnsiHigh);
  static const SingleBytePage oem(kOemHigh);
  return cp == CodePage::Oem ? oem : ansi;
}

std::string Recode(std::string_view text, const SingleBytePage& from, const SingleBytePage& to) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int b = to.ByteFor(from.to_unicode[static_cast<unsigned char>(text[i])]);
    out[i] = static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace

std::string ConvToOemCP(std::string_view text) {
  return Recode(text, Page(CodePage::Ansi), Page(CodePage::Oem));
}

std::string ConvToAnsiCP(std::string_view text) {
  return Recode(text, Page(CodePage::Oem), Page(CodePage::Ansi));
}

std::string AnsiToLocal(std::string_view text) {
  return ToSystem(text, CodePage::Ansi);
}

std::string LocalToAnsi(std::string_view text) {
  const SingleBytePage& page = Page(CodePage::Ansi);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos;
    const char32_t c = common::NextUtf8(text, pos);
    if (c == common::kNotUtf8) {
      out += text[at];
      continue;
    }
    const int b = page.ByteFor(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

// The program's local form on Windows is UTF-8 as well: the backend turns it
// into UTF-16 only at the system's doors.
std::string ToSystem(std::string_view text, CodePage cp) {
  if (cp == CodePage::Local) return std::string(text);
  const SingleBytePage& page = Page(cp);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) common::AppendUtf8(out, page.to_unicode[static_cast<unsigned char>(c)]);
  return out;
}

std::string FromSystem(std::string_view text, CodePage cp) {
  if (cp == CodePage::Local) return std::string(text);
  const SingleBytePage& page = Page(cp);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = common::NextUtf8(text, pos);
    const int b = c == common::kNotUtf8 ? -1 : page.ByteFor(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace platform
