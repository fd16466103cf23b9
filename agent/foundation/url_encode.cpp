#include "agent/foundation/url_encode.h"

#include <array>
#include <cstring>

namespace kovalo {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// What each byte becomes: itself, '+' for the blank, or "%XY", padded to
// four bytes whose last one holds the length of the form. A byte is written
// as its whole four-byte form and the output moves on by the length: no
// branch per byte, and the padding is overwritten by what follows.
struct EncodeTable {
  std::array<std::array<char, 4>, 256> forms{};
  constexpr EncodeTable() {
    for (int b = 0; b < 256; ++b) {
      const bool keep = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                        (b >= 'a' && b <= 'z') || b == '_' || b == '-' || b == '.';
      if (keep) {
        forms[b] = {static_cast<char>(b), 0, 0, 1};
      } else if (b == ' ') {
        forms[b] = {'+', 0, 0, 1};
      } else {
        forms[b] = {'%', kDigits[b >> 4], kDigits[b & 15], 3};
      }
    }
  }
};

constexpr EncodeTable kTable;

}  // namespace

void AppendUrlEncoded(std::string& out, std::string_view txt) {
  // Four sums side by side: the count runs at the speed of the loads, not of
  // one chain of additions.
  const auto* bytes = reinterpret_cast<const unsigned char*>(txt.data());
  const std::size_t n = txt.size();
  std::size_t a = 0, b = 0, c = 0, d = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    a += static_cast<std::size_t>(kTable.forms[bytes[i]][3]);
    b += static_cast<std::size_t>(kTable.forms[bytes[i + 1]][3]);
    c += static_cast<std::size_t>(kTable.forms[bytes[i + 2]][3]);
    d += static_cast<std::size_t>(kTable.forms[bytes[i + 3]][3]);
  }
  for (; i < n; ++i) a += static_cast<std::size_t>(kTable.forms[bytes[i]][3]);
  const std::size_t grow = a + b + c + d;
  const std::size_t start = out.size();
  out.resize(start + grow);
  char* dst = out.data() + start;
  char* const end = dst + grow;
  // Whole forms in blocks of 16 bytes while the block's longest output and
  // the padding fit; the last few bytes exactly.
  constexpr std::size_t kBlock = 16;
  i = 0;
  while (n - i >= kBlock && static_cast<std::size_t>(end - dst) >= 3 * kBlock + 1) {
    for (std::size_t k = 0; k < kBlock; ++k) {
      const auto& form = kTable.forms[bytes[i + k]];
      std::memcpy(dst, form.data(), form.size());
      dst += form[3];
    }
    i += kBlock;
  }
  for (; i < n; ++i) {
    const auto& form = kTable.forms[bytes[i]];
    std::memcpy(dst, form.data(), static_cast<std::size_t>(form[3]));
    dst += form[3];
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
