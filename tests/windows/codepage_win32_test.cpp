// The code pages of the Windows backend against the system's own tables for
// 1252 and 850, for every byte, and independent of the machine's ANSI page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::Utf8;
using platform::CodePage;

std::wstring SystemDecode(UINT page, unsigned char byte) {
  const char in = static_cast<char>(byte);
  wchar_t out[4] = {};
  const int n = MultiByteToWideChar(page, 0, &in, 1, out, 4);
  return std::wstring(out, n > 0 ? n : 0);
}

TEST(CodePageWindows, EveryByteOf1252MeansWhatWindowsSaysAndComesBack) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string local = platform::AnsiToLocal(byte);
    EXPECT_EQ(local, Utf8(SystemDecode(1252, static_cast<unsigned char>(b))));
    EXPECT_EQ(platform::LocalToAnsi(local), byte);
    EXPECT_EQ(platform::FromSystem(platform::ToSystem(byte, CodePage::Ansi), CodePage::Ansi), byte);
  }
}

TEST(CodePageWindows, EveryByteOf850MeansWhatWindowsSaysAndComesBack) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string local = platform::ToSystem(byte, CodePage::Oem);
    EXPECT_EQ(local, Utf8(SystemDecode(850, static_cast<unsigned char>(b))));
    EXPECT_EQ(platform::FromSystem(local, CodePage::Oem), byte);
  }
}

// ConvToOemCP and ConvToAnsiCP: a character both pages hold keeps its
// meaning, any other becomes '?', never a look-alike.
TEST(CodePageWindows, AnsiAndOemConvertByMeaningBothWays) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::wstring meaning = SystemDecode(1252, static_cast<unsigned char>(b));
    char oem = 0;
    BOOL lossy = FALSE;
    WideCharToMultiByte(850, WC_NO_BEST_FIT_CHARS, meaning.data(), 1, &oem, 1, "?", &lossy);
    const std::string expected = lossy ? "?" : std::string(1, oem);
    EXPECT_EQ(platform::ConvToOemCP(byte), expected);
    if (!lossy) {
      EXPECT_EQ(platform::ConvToAnsiCP(expected), byte);
    }
  }
}

TEST(CodePageWindows, TheMachinesOwnPagesPlayNoPart) {
  // Whatever GetACP() and GetOEMCP() say, the program's pages stay 1252 and
  // 850: the euro sign, the y with diaeresis, a box-drawing corner.
  EXPECT_EQ(platform::AnsiToLocal("\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(platform::ToSystem("\xFF", CodePage::Ansi), "\xC3\xBF");
  EXPECT_EQ(platform::ToSystem("\xC9", CodePage::Oem), "\xE2\x95\x94");
  EXPECT_EQ(platform::ConvToOemCP("\xE4\xF6\xFC\xDF"), "\x84\x94\x81\xE1");
  RecordProperty("ansi_code_page", static_cast<int>(GetACP()));
  RecordProperty("oem_code_page", static_cast<int>(GetOEMCP()));
}

}  // namespace
