#include "agent/foundation/url_encode.h"

#include <array>

namespace kovalo {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// What each byte becomes: itself, '+' for the blank, or "%XY". Entries hold
// their length in the first slot so that encoding is one lookup per byte.
struct EncodeTable {
  std::array<std::array<char, 4>, 256> forms{};
  constexpr EncodeTable() {
    for (int b = 0; b < 256; ++b) {
      const bool keep = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                        (b >= 'a' && b <= 'z') || b == '_' || b == '-' || b == '.';
      if (keep) {
        forms[b] = {1, static_cast<char>(b), 0, 0};
      } else if (b == ' ') {
        forms[b] = {1, '+', 0, 0};
      } else {
        forms[b] = {3, '%', kDigits[b >> 4], kDigits[b & 15]};
      }
    }
  }
};

constexpr EncodeTable kTable;

}  // namespace

void AppendUrlEncoded(std::string& out, std::string_view txt) {
  std::size_t grow = 0;
  for (unsigned char c : txt) grow += static_cast<std::size_t>(kTable.forms[c][0]);
  const std::size_t start = out.size();
  out.resize(start + grow);
  char* dst = out.data() + start;
  for (unsigned char c : txt) {
    const auto& form = kTable.forms[c];
    if (form[0] == 1) {
      *dst++ = form[1];
    } else {
      dst[0] = form[1];
      dst[1] = form[2];
      dst[2] = form[3];
      dst += 3;
    }
  }
}

std::string URL_ENCODE(std::string_view txt) {
  std::string ret;
  AppendUrlEncoded(ret, txt);
  return ret;
}

std::string DEZ_TO_HEX(unsigned long long d, int i) {
  // `i` is a minimum: a number that needs more digits gets all of them
  // rather than a wrong leading digit.
  int needed = 1;
  for (unsigned long long v = d; v > 15; v >>= 4) ++needed;
  const int width = i > needed ? i : needed;
  std::string x(static_cast<std::size_t>(width), '0');
  for (int j = width - 1; j >= 0 && d != 0; --j) {
    x[static_cast<std::size_t>(j)] = kDigits[d & 15];
    d >>= 4;
  }
  return x;
}

}  // namespace kovalo
