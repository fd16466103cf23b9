#include "agent/exchange/decode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "agent/foundation/text_helpers.h"

namespace kovalo {

namespace {

// 0..15 for a hexadecimal digit of either case, -1 for every other byte.
struct HexTable {
  std::array<signed char, 256> value{};
  constexpr HexTable() {
    for (auto& v : value) v = -1;
    for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
      value['A' + d] = static_cast<signed char>(10 + d);
      value['a' + d] = static_cast<signed char>(10 + d);
    }
  }
};

constexpr HexTable kHex;

int HexDigit(char c) {
  return kHex.value[static_cast<unsigned char>(c)];
}

constexpr std::string_view kDimensionError =
    "decode err: max zweidimensionales Array zul\xE4ssig. Dimension hier:";

// The container stored under `name`, or a new one when there is none or the
// entry holds something else (a name used both plain and with keys).
AssocRef ContainerUnder(Assoc& parent, std::string_view name) {
  Value found = parent.r(name);
  if (found.IsObject() && found.Object()) return found.Object();
  return Assoc::New();
}

// How many bytes of `text` are `c`. In blocks of fixed length, which the
// compiler turns into vector compares: the byte-wise count of std::count
// took a tenth of the time of decoding a short answer.
std::size_t CountOf(std::string_view text, char c) {
  constexpr std::size_t kBlock = 64;
  std::size_t n = 0;
  const char* p = text.data();
  std::size_t left = text.size();
  for (; left >= kBlock; left -= kBlock, p += kBlock) {
    unsigned in_block = 0;
    for (std::size_t k = 0; k < kBlock; ++k) in_block += p[k] == c ? 1 : 0;
    n += in_block;
  }
  for (std::size_t k = 0; k < left; ++k) n += p[k] == c ? 1 : 0;
  return n;
}

// Where the first `a` or `b` of `text` lies, or its length when it holds
// neither. Eight bytes at a time: most names and values hold neither (no
// escapes in file names, numbers and keys; no brackets in names), and the
// byte-wise search took about a twentieth of the time of decoding a short
// answer. A word holds `a` when one of its bytes XORed with `a` is zero; the test for
// a zero byte below is exact for "any".
std::size_t FirstOfEither(std::string_view text, char a, char b) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const std::uint64_t as = kOnes * static_cast<unsigned char>(a);
  const std::uint64_t bs = kOnes * static_cast<unsigned char>(b);
  std::size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + k, sizeof word);
    const std::uint64_t xa = word ^ as;
    const std::uint64_t xb = word ^ bs;
    if ((((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs) break;
  }
  while (k < text.size() && text[k] != a && text[k] != b) ++k;
  return k;
}

bool HasLineBreak(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

// One "name=value" piece of an answer into `oRet`. `breaks`: whether the
// answer holds raw CR or LF at all, which count nowhere.
void DecodePiece(Assoc& oRet, const Assoc::Held& held, std::string_view piece, bool breaks) {
  // Removing CR and LF piece by piece gives the same pieces as removing them
  // from the whole answer first, without a copy of the whole answer.
  std::string cleaned;
  if (breaks && HasLineBreak(piece)) {
    cleaned = CharRem("\r\n", piece);
    piece = cleaned;
  }
  std::string_view raw_name;
  std::string_view raw_value;
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) {
    raw_value = piece;  // no "=": the whole piece is a value with the empty name
  } else {
    raw_name = piece.substr(0, eq);
    raw_value = piece.substr(eq + 1);
    // Only the text up to a second "=" is the value.
    raw_value = raw_value.substr(0, raw_value.find('='));
  }

  bool closes = false;
  bool opens = false;
  if (FirstOfEither(raw_name, '[', ']') != raw_name.size()) {
    closes = raw_name.find(']') != std::string_view::npos;
    opens = raw_name.find('[') != std::string_view::npos;
  }
  std::string without_brackets;
  std::string_view name = raw_name;
  if (closes) {
    without_brackets = CharRem("]", raw_name);
    name = without_brackets;
  }
  std::string wert = URL_DECODE(raw_value);
  if (!opens) {
    oRet.s(held, name, std::move(wert));
    return;
  }

  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  std::string_view rest = name;
  while (true) {
    const std::size_t open = rest.find('[');
    if (count < parts.size()) parts[count] = rest.substr(0, open);
    ++count;
    if (open == std::string_view::npos) break;
    rest.remove_prefix(open + 1);
  }

  switch (count) {
    case 2: {
      AssocRef oTemp = ContainerUnder(oRet, parts[0]);
      oTemp->s(parts[1], std::move(wert));
      oRet.s(parts[0], oTemp);
      break;
    }
    case 3: {
      AssocRef oTemp = ContainerUnder(oRet, parts[0]);
      AssocRef oTemp2 = ContainerUnder(*oTemp, parts[1]);
      oTemp2->s(parts[2], std::move(wert));
      oTemp->s(parts[1], oTemp2);
      oRet.s(parts[0], oTemp);
      break;
    }
    default:
      oRet.s(name, std::string(kDimensionError) + std::to_string(count - 1));
      break;
  }
}

}  // namespace

AssocRef QUERY_DECODE(std::string_view rx) {
  AssocRef oRet = Assoc::New();
  const bool breaks = HasLineBreak(rx);
  // Nobody else knows the container yet: one lock for all pieces.
  const auto hold = oRet->Hold();
  // Room for one entry per piece, up to a bound: pieces that repeat a name
  // would otherwise reserve more than they fill.
  constexpr std::size_t kReserveUpTo = std::size_t{1} << 18;
  oRet->Reserve(std::min<std::size_t>(1 + CountOf(rx, '&'), kReserveUpTo));
  std::string_view rest = rx;
  while (true) {
    const std::size_t amp = rest.find('&');
    DecodePiece(*oRet, hold, rest.substr(0, amp), breaks);
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return oRet;
}

std::string URL_DECODE(std::string_view txt) {
  // Up to the first "+" or "%" the text is its own decoding; many values
  // (file names, numbers, keys) hold neither and are copied whole.
  const std::size_t plain = FirstOfEither(txt, '%', '+');
  if (plain == txt.size()) return std::string(txt);

  // The exact length first: a large file's text is held once, not in room
  // for its encoded length. (Short values do without: their room differs
  // by a few bytes.)
  constexpr std::size_t kCountFrom = 256;
  std::size_t escapes = 0;
  if (txt.size() >= kCountFrom) {
    for (std::size_t at = txt.find('%', plain); at != std::string_view::npos;) {
      const bool escape =
          at + 2 < txt.size() && HexDigit(txt[at + 1]) >= 0 && HexDigit(txt[at + 2]) >= 0;
      escapes += escape ? 1 : 0;
      at = txt.find('%', at + (escape ? 3 : 1));
    }
  }
  std::string ret;
  ret.resize(txt.size() - 2 * escapes);
  std::memcpy(ret.data(), txt.data(), plain);
  char* out = ret.data() + plain;
  const char* in = txt.data() + plain;
  const char* const end = txt.data() + txt.size();
  while (in < end) {
    const char c = *in;
    if (c == '%' && end - in > 2) {
      const int high = HexDigit(in[1]);
      const int low = HexDigit(in[2]);
      if ((high | low) >= 0) {  // both digits: neither is -1
        *out++ = static_cast<char>(high * 16 + low);
        in += 3;
        continue;
      }
    }
    *out++ = c == '+' ? ' ' : c;
    ++in;
  }
  ret.resize(static_cast<std::size_t>(out - ret.data()));
  return ret;
}

std::optional<int> HEX_TO_DEZ(std::string_view hex) {
  if (hex.size() != 2) return std::nullopt;
  const int high = HexDigit(hex[0]);
  const int low = HexDigit(hex[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return high * 16 + low;
}

}  // namespace kovalo
