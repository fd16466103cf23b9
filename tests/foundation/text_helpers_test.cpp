/*
 * Checks the text helpers with tables of inputs and expected results: splitting, replacing a
 * substring, removing, reducing or mapping single characters, and trimming. The helpers work on
 * bytes, so zero bytes and bytes above 0x7F are ordinary content. The order of the arguments
 * differs between functions that do similar work, which matters when adding rows or calls.
 */
#include "agent/foundation/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kovalo {
namespace {

using Pieces = std::vector<std::string>;

TEST(Explode, SplitsKeepingEveryEmptyPiece) {
  struct Case {
    std::string chr, str;
    Pieces want;
  };
  // n separators give n + 1 pieces, so the three in "a--b-" give four, the last one empty. An
  // empty text gives one empty piece, and an empty separator leaves the text whole.
  const Case cases[] = {
      {"-", "a--b-", {"a", "", "b", ""}},
      {"=", "", {""}},
      {"", "abc", {"abc"}},
      {"\r\n", "x\r\ny\r\n", {"x", "y", ""}},
      {"-", "-", {"", ""}},
      {"-", "-a", {"", "a"}},
      {"ab", "xababy", {"x", "", "y"}},
      {"aa", "aaa", {"", "a"}},  // left to right, no overlap
      {"\r\n", "a\rb\nc", {"a\rb\nc"}},
      {"=", "APPDATA=C:\\a=b", {"APPDATA", "C:\\a", "b"}},
      {std::string(1, '\0'), std::string("a\0b", 3), {"a", "b"}},
      {"\xE4", "x\xE4y", {"x", "y"}},
      {"long separator", "short", {"short"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("chr='" + c.chr + "' str='" + c.str + "'");
    EXPECT_EQ(EXPLODE(c.chr, c.str), c.want);
    // SPLIT takes the text first and must agree with EXPLODE on every row.
    EXPECT_EQ(SPLIT(c.str, c.chr), c.want);
  }
}

TEST(StringRepl, ReplacesLeftToRightWithoutRescanning) {
  struct Case {
    std::string alt, txt, neu, want;
  };
  // In "aaa" the search for "aa" matches at the start and goes on behind the match, so a single
  // "a" is left: "ba". An empty search text changes nothing.
  const Case cases[] = {
      {"%20", "a%20b%20", "+", "a+b+"},
      {"aa", "aaa", "b", "ba"},
      {"", "abc", "x", "abc"},
      {"a", "aaa", "aa", "aaaaaa"},  // the replacement is not searched again
      {"x", "", "y", ""},
      {"\r\n", "a\r\nb", "", "ab"},
      {"b", "abc", "\r\n", "a\r\nc"},
      {"abc", "ab", "z", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alt + " in " + c.txt);
    EXPECT_EQ(STRING_REPL(c.alt, c.txt, c.neu), c.want);
  }
}

TEST(CharacterFunctions, RemoveReduceReplace) {
  const std::string crlf = "\r\n";
  EXPECT_EQ(StrChRem("a\r\nb", crlf), "ab");
  // The second argument is a set of characters, not a substring: each one goes wherever it stands,
  // in any order.
  EXPECT_EQ(StrChRem("\n\ra\n\n", crlf), "a");
  EXPECT_EQ(StrChRem("abc", ""), "abc");
  EXPECT_EQ(StrChRem("a]b]]c", "]"), "abc");
  EXPECT_EQ(StrChRem(std::string("a\0b\xE4", 4), std::string("\0\xE4", 2)), "ab");
  // CharRem does the same with the arguments swapped: the characters first, then the text.
  EXPECT_EQ(CharRem("ab", "xaybz"), "xyz");

  struct OneCase {
    std::string chars, text, want;
  };
  // A run of one listed character shrinks to a single one, but different listed characters side by
  // side do not merge: "aabbab" becomes "abab".
  const OneCase one[] = {
      {"\r", "a\r\r\rb\rc\r\r", "a\rb\rc\r"},
      {"\r", "aab", "aab"},  // only listed characters are reduced
      {"ab", "aabbab", "abab"},
      {"a", "", ""},
      {"x", "xxx", "x"},
      {"", "aa", "aa"},
  };
  for (const OneCase& c : one) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CharOne(c.chars, c.text), c.want);
  }

  struct ReplCase {
    std::string search, text, repl, want;
  };
  // Characters are mapped by position in the search text. With "abc" and "x", a takes the x, while
  // b and c lie past the end and take the last character, so "cab" becomes "xxx". An empty
  // replacement leaves the text alone instead of deleting.
  const ReplCase repl[] = {
      {"\n", "a\nb\r\nc", "\r", "a\rb\r\rc"},
      {"ab", "abc", "xy", "xyc"},
      {"ab", "abba", "ba", "baab"},  // each byte once, no chains
      {"abc", "cab", "x", "xxx"},    // short replacement: its last character
      {"a", "aaa", "", "aaa"},
      {"", "abc", "x", "abc"},
  };
  for (const ReplCase& c : repl) {
    SCOPED_TRACE(c.search + " in " + c.text);
    EXPECT_EQ(CharRepl(c.search, c.text, c.repl), c.want);
  }
}

// A tab or line end at the edge stops the trimming, so the spaces inside "\t x \r\n" stay.
TEST(AllTrim, OnlySpacesGo) {
  EXPECT_EQ(AllTrim("  x  "), "x");
  EXPECT_EQ(AllTrim("\t x \r\n"), "\t x \r\n");
  EXPECT_EQ(AllTrim("    "), "");
  EXPECT_EQ(AllTrim(""), "");
  EXPECT_EQ(AllTrim(" a b "), "a b");
}

}  // namespace
}  // namespace kovalo
