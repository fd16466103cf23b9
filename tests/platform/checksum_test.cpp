/*
 * Checks the CRC-32 of a text against known values, including where the text ends and how high
 * bytes count.
 */
#include "platform/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc32OfText, MatchesTheStandardCheckValuesInSignedForm) {
  struct Case {
    std::string text;
    std::int32_t crc;
  };
  // 0xCBF43926 is 3421780262, above the signed 32-bit range, so it reads as 3421780262 -
  // 4294967296 = -873187034.
  const Case cases[] = {
      {"123456789", -873187034},  // 0xCBF43926
      {"abc", 891568578},         // 0x352441C2
      {"", 0},
      {"The quick brown fox jumps over the lazy dog", 1095738169},  // 0x414FA339
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Crc32OfText(c.text), c.crc) << c.text;
}

TEST(Crc32OfText, StopsAtTheFirstZeroByte) {
  EXPECT_EQ(platform::Crc32OfText(std::string("abc\0def", 7)), 891568578);
  EXPECT_EQ(platform::Crc32OfText(std::string("\0abc", 4)), 0);
}

TEST(Crc32OfText, SumsHighBytesAsUnsigned) {
  // 0xFF alone: the table entry of 0x00 after the initial inversion.
  EXPECT_EQ(platform::Crc32OfText("\xFF"), static_cast<std::int32_t>(0xFF000000u));
}

}  // namespace
