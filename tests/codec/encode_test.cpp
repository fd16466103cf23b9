#include "agent/foundation/url_encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "agent/exchange/decode.h"

namespace kovalo {
namespace {

TEST(UrlEncode, Table) {
  struct Case {
    std::string txt, want;
  };
  const Case cases[] = {
      {"", ""},
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},
      {"100%", "100%25"},
      {"x.y_z-1", "x.y_z-1"},
      {"~", "%7E"},
      {"*", "%2A"},
      {"&=", "%26%3D"},
      {"\r\n", "%0D%0A"},
      {std::string(1, '\0'), "%00"},
      {"\xFF", "%FF"},
      {"\xE4", "%E4"},
      {"AZaz09", "AZaz09"},
      {"@[`{/:", "%40%5B%60%7B%2F%3A"},
      {"Belegung 01.01.2025 \xFC"
       "ber Nacht\r\n",
       "Belegung+01.01.2025+%FCber+Nacht%0D%0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txt);
    EXPECT_EQ(URL_ENCODE(c.txt), c.want);
  }
}

TEST(UrlEncode, EveryByteRoundTripsThroughTheDecoder) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string encoded = URL_ENCODE(all);
  EXPECT_EQ(URL_DECODE(encoded), all);
  // Only the documented alphabet appears; escapes use upper case.
  for (char c : encoded) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '_' || c == '-' || c == '.' || c == '+' || c == '%';
    EXPECT_TRUE(ok) << static_cast<int>(c);
  }
  EXPECT_EQ(encoded.size(), 26u * 2 + 10 + 3 + 1 + (256u - 26 * 2 - 10 - 3 - 1) * 3);
}

// The rule as written down, one byte at a time: the yardstick for the
// table-driven encoder.
std::string EncodeByRule(std::string_view txt) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string ret;
  for (unsigned char c : txt) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
        c == '-' || c == '.') {
      ret += static_cast<char>(c);
    } else if (c == ' ') {
      ret += '+';
    } else {
      ret += '%';
      ret += kHex[c >> 4];
      ret += kHex[c & 15];
    }
  }
  return ret;
}

TEST(UrlEncode, MatchesTheRuleByteForByte) {
  // Every byte alone, first, last and amid others: the encoder writes the
  // last few bytes of its output another way than the rest.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    for (const std::string& txt : {one, "ab" + one, one + "xyz", "a b" + one + one + "%"}) {
      ASSERT_EQ(URL_ENCODE(txt), EncodeByRule(txt)) << "byte " << b;
    }
  }
  // Random texts of every length up to 300: bytes of the whole range, and
  // mostly letters with a few escapes, as occupancy files have.
  std::mt19937 random(11);
  const std::string mostly_kept = "abcXYZ019._- ;\r\n\xE4&";
  for (std::size_t length = 0; length <= 300; ++length) {
    for (int round = 0; round < 10; ++round) {
      std::string txt(length, '\0');
      for (char& c : txt) {
        c = round % 2 ? static_cast<char>(random() & 0xFF)
                      : mostly_kept[random() % mostly_kept.size()];
      }
      ASSERT_EQ(URL_ENCODE(txt), EncodeByRule(txt)) << "length " << length << ", round " << round;
      // Onto text already there, and into room reserved to the byte.
      std::string out = "dat=";
      out.reserve(out.size() + EncodeByRule(txt).size());
      AppendUrlEncoded(out, txt);
      ASSERT_EQ(out, "dat=" + EncodeByRule(txt)) << "length " << length << ", round " << round;
    }
  }
}

TEST(UrlEncode, AppendKeepsWhatIsThere) {
  std::string out = "anf=agup&dat=";
  AppendUrlEncoded(out, "a b&c");
  EXPECT_EQ(out, "anf=agup&dat=a+b%26c");
  AppendUrlEncoded(out, "");
  EXPECT_EQ(out, "anf=agup&dat=a+b%26c");
  out += "&filename=";
  AppendUrlEncoded(out, "frei.txt");
  EXPECT_EQ(out, "anf=agup&dat=a+b%26c&filename=frei.txt");
}

TEST(DezToHex, Table) {
  struct Case {
    unsigned long long d;
    int i;
    std::string want;
  };
  const Case cases[] = {
      {10, 2, "0A"},   {255, 2, "FF"},
      {0, 0, "0"},     {4096, 0, "1000"},
      {0, 2, "00"},    {15, 0, "F"},
      {16, 0, "10"},   {1, 4, "0001"},
      {171, 0, "AB"},  {0xFFFFFFFFFFFFFFFFull, 0, "FFFFFFFFFFFFFFFF"},
      {256, 2, "100"},  // more digits than asked for: all of them, never a wrong digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_EQ(DEZ_TO_HEX(c.d, c.i), c.want);
  }
  for (unsigned b = 0; b < 256; ++b) {
    const std::string hex = DEZ_TO_HEX(b, 2);
    ASSERT_EQ(hex.size(), 2u);
    EXPECT_EQ(HEX_TO_DEZ(hex), static_cast<int>(b));
  }
}

}  // namespace
}  // namespace kovalo
