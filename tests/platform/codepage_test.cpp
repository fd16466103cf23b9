/*
 * Checks the conversions between three encodings: the Windows-1252 "ANSI" page, the CP850 "OEM"
 * page and UTF-8 as the system form. Fixed tables pin single characters, and the 256 byte values
 * are then sent out and back to show that no byte is lost on the way. Characters without a form in
 * the target page and broken UTF-8 both end as question marks, but are counted differently. The
 * last test runs the same conversions from several threads and compares them with results computed
 * beforehand.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using platform::CodePage;
using platform::ConvToAnsiCP;
using platform::ConvToOemCP;
using platform::FromSystem;
using platform::ToSystem;

namespace {

// The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would never
// end.
std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

// One character in its three encodings. The fields are std::string, so a row with a zero byte must
// pass its length; from a bare literal "a\r\n\0b" would stop after three bytes.
struct Known {
  const char* what;
  std::string ansi;
  std::string oem;
  std::string utf8;
};

// Reference values from the published code-page tables.
const std::vector<Known> kKnown = {
    {"a umlaut", "\xE4", "\x84", "\xC3\xA4"},
    {"u umlaut", "\xFC", "\x81", "\xC3\xBC"},
    {"capital O umlaut", "\xD6", "\x99", "\xC3\x96"},
    {"sharp s", "\xDF", "\xE1", "\xC3\x9F"},
    {"e acute", "\xE9", "\x82", "\xC3\xA9"},
    {"pound sign", "\xA3", "\x9C", "\xC2\xA3"},
    {"plain ASCII", "Abc 1;=&%+", "Abc 1;=&%+", "Abc 1;=&%+"},
    {"CR LF and zero byte", std::string("a\r\n\0b", 5), std::string("a\r\n\0b", 5),
     std::string("a\r\n\0b", 5)},
};

TEST(CodePage, KnownCharactersInAllThreeEncodings) {
  for (const auto& k : kKnown) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ConvToOemCP(k.ansi), k.oem);
    EXPECT_EQ(ConvToAnsiCP(k.oem), k.ansi);
    // Without a second argument both ToSystem and FromSystem work with the ANSI page, as the
    // expected values show.
    EXPECT_EQ(ToSystem(k.ansi), k.utf8);
    EXPECT_EQ(ToSystem(k.oem, CodePage::Oem), k.utf8);
    EXPECT_EQ(FromSystem(k.utf8), k.ansi);
    EXPECT_EQ(FromSystem(k.utf8, CodePage::Oem), k.oem);
  }
}

TEST(CodePage, LocalNamesAndTheServicesCodePage) {
  struct Case {
    const char* what;
    std::string local;  // UTF-8
    std::string ansi;   // what the service gets
    bool lossless;      // AnsiToLocal(ansi) gives `local` back
  };
  const Case cases[] = {
      {"German", "/home/j\xC3\xA4ger/\xC3\x9F.txt", "/home/j\xE4ger/\xDF.txt", true},
      {"euro sign", "\xE2\x82\xAC", "\x80", true},
      {"Polish l with stroke", "/home/\xC5\x82ukasz", "/home/?ukasz", false},
      {"Cyrillic", "\xD0\xB4\xD0\xBC\xD0\xB8", "???", false},
      {"Chinese, outside the basic plane too", "\xE6\x9D\x8E\xF0\x9F\x98\x80", "??", false},
      {"a stray byte is taken as Windows-1252", "a\344b", "a\344b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::LocalToAnsi(c.local), c.ansi);
    // Lossy rows are not sent back, since a '?' no longer tells which letter it was. The stray
    // byte is lossy too: "a\344b" is kept as byte E4, but read as Windows-1252 on the way back it
    // would become the two bytes C3 A4.
    if (c.lossless) {
      EXPECT_EQ(platform::AnsiToLocal(c.ansi), c.local);
    }
    EXPECT_EQ(ToSystem(c.local, CodePage::Local), c.local) << "local names pass unchanged";
    EXPECT_EQ(FromSystem(c.local, CodePage::Local), c.local);
  }
  const std::string all = AllBytes();
  EXPECT_EQ(platform::LocalToAnsi(platform::AnsiToLocal(all)), all);
}

TEST(CodePage, EveryByteSurvivesTheSystemRoundTrip) {
  const std::string all = AllBytes();
  EXPECT_EQ(FromSystem(ToSystem(all)), all);
  EXPECT_EQ(FromSystem(ToSystem(all, CodePage::Oem), CodePage::Oem), all);
}

TEST(CodePage, BytesUndefinedInWindows1252BecomeTheC1ControlsOfTheSameNumber) {
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    SCOPED_TRACE(static_cast<int>(b));
    // UTF-8 writes U+0080 to U+00BF as C2 followed by the byte of the same number, so 0x81 must
    // give C2 81.
    std::string expected = {static_cast<char>(0xC2), static_cast<char>(b)};
    EXPECT_EQ(ToSystem(std::string(1, static_cast<char>(b))), expected);
    EXPECT_EQ(FromSystem(expected), std::string(1, static_cast<char>(b)));
  }
}

TEST(CodePage, Windows1252PunctuationBlock) {
  EXPECT_EQ(ToSystem("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(ToSystem("\x84"), "\xE2\x80\x9E");  // low double quote
  EXPECT_EQ(ToSystem("\x9F"), "\xC5\xB8");      // Y with diaeresis
}

TEST(CodePage, CharactersWithoutAFormBecomeQuestionMarks) {
  EXPECT_EQ(ConvToOemCP("\x80"), "?");   // euro: not in CP850
  EXPECT_EQ(ConvToAnsiCP("\xC9"), "?");  // box drawing: not in 1252
  EXPECT_EQ(FromSystem("x\xE2\x82\xAC"
                       "y",
                       CodePage::Oem),
            "x?y");
  EXPECT_EQ(FromSystem("\xE4\xB8\xAD"), "?");      // CJK: one character, one '?'
  EXPECT_EQ(FromSystem("\xF0\x9F\x98\x80"), "?");  // outside the BMP
}

// The count differs from unmappable characters: a well-formed three-byte CJK character gives one
// '?', while the three bytes of an encoded surrogate give three. Some literals are split because a
// hex escape would otherwise swallow a following letter such as b or A.
TEST(CodePage, MalformedUtf8BecomesOneQuestionMarkPerBrokenByte) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"lone continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"truncated at the end", "a\xC3", "a?"},
      {"lead byte followed by ASCII",
       "\xC3"
       "A",
       "?A"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"UTF-16 surrogate", "\xED\xA0\x80", "???"},
      {"invalid lead byte", "\xFF", "?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FromSystem(c.in), c.out);
    EXPECT_FALSE(platform::IsUtf8(c.in));
  }
}

// F4 8F BF BF is U+10FFFF, the last code point; the next sequence, F4 90 80 80, would be U+110000
// and must fail. Empty text counts as well formed.
TEST(CodePage, WellFormedUtf8UpToTheLastCodePoint) {
  const std::string well_formed[] = {"",
                                     "plain",
                                     "Z\xC3\xBCrich",
                                     "\xE6\x9D\x8E\xE9\x9B\xB7",
                                     "\xF0\x9F\x8F\xA0",
                                     "\xF4\x8F\xBF\xBF"};
  for (const std::string& text : well_formed) EXPECT_TRUE(platform::IsUtf8(text)) << text;
  EXPECT_FALSE(platform::IsUtf8("\xF4\x90\x80\x80")) << "beyond U+10FFFF";
  EXPECT_FALSE(platform::IsUtf8("M\xFCller")) << "Windows-1252";
}

TEST(CodePage, ManyThreadsConvertAtOnce) {
  const std::string all = AllBytes();
  const std::string utf8 = ToSystem(all);
  const std::string oem = ConvToOemCP(all);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the counters need no lock. They are read after the
  // joins, and only there does the test report.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (ToSystem(all) != utf8 || FromSystem(utf8) != all || ConvToOemCP(all) != oem)
          ++mismatches[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
