/*
 * Builds two-way tables between bytes and code points and converts text through them. Ansi and Oem
 * text is swapped byte for byte by cached maps, while conversions to or from UTF-8 go one
 * character at a time through the page PageOf gives. A character the target page lacks becomes
 * '?', so a round trip can lose text.
 */
#include "platform/common/single_byte_page.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/common/utf8.h"

namespace platform::common {

SingleBytePage::SingleBytePage(const std::array<char32_t, 256>& to_unicode)
    : to_unicode_(to_unicode) {
  const char32_t highest = *std::max_element(to_unicode_.begin(), to_unicode_.end());
  // Sized by the page's highest code point, so ByteFor's bounds check answers -1 for anything
  // above it.
  from_unicode_.assign(highest + 1, -1);
  // Counting down lets the lowest byte win: if 0x41 and 0x90 both stood for U+0041, 0x41 would be
  // written last and stay.
  for (int b = 255; b >= 0; --b) from_unicode_[to_unicode_[b]] = static_cast<std::int16_t>(b);
}

}  // namespace platform::common

namespace platform {

namespace {

using common::PageOf;

std::string Recode(std::string_view text, CodePage from, CodePage to) {
  static const auto table = [](CodePage f, CodePage t) {
    std::array<char, 256> map{};
    for (int b = 0; b < 256; ++b) {
      const int target = PageOf(t).ByteFor(PageOf(f).CharOf(static_cast<unsigned char>(b)));
      map[b] = static_cast<char>(target < 0 ? '?' : target);
    }
    return map;
  };
  // Built on the first call, once even when threads race, so PageOf must be usable by then.
  static const std::array<char, 256> ansi_to_oem = table(CodePage::Ansi, CodePage::Oem);
  static const std::array<char, 256> oem_to_ansi = table(CodePage::Oem, CodePage::Ansi);
  const auto& map = from == CodePage::Ansi && to == CodePage::Oem ? ansi_to_oem : oem_to_ansi;
  std::string out(text.size(), '\0');
  // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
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
  const common::SingleBytePage& page = PageOf(CodePage::Ansi);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // NextUtf8 moves pos even on failure, so the start is kept to copy the raw byte from.
    const std::size_t at = pos;
    const char32_t c = common::NextUtf8(text, pos);
    if (c == common::kNotUtf8) {
      // A byte that is no UTF-8 is taken as a Windows-1252 byte already.
      out += text[at];
      continue;
    }
    const int b = page.ByteFor(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

// The program's local form is UTF-8 on every system: a backend turns it into
// the system's own (UTF-16 on Windows) only at the system's doors.
std::string ToSystem(std::string_view text, CodePage cp) {
  if (cp == CodePage::Local) return std::string(text);
  const common::SingleBytePage& page = PageOf(cp);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) common::AppendUtf8(out, page.CharOf(static_cast<unsigned char>(c)));
  return out;
}

std::string FromSystem(std::string_view text, CodePage cp) {
  if (cp == CodePage::Local) return std::string(text);
  const common::SingleBytePage& page = PageOf(cp);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = common::NextUtf8(text, pos);
    // Unlike in LocalToAnsi, a broken byte is not kept: each one gives its own '?'.
    const int b = c == common::kNotUtf8 ? -1 : page.ByteFor(c);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}

}  // namespace platform
