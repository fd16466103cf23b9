/*
 * Pins the text that Assoc::dump renders: a padded name, a type letter and a bracketed value per
 * entry, with continuation lines for nested containers and for line breaks in values. The
 * single-threaded tests compare the rendered text with literal strings; the last one lets a writer
 * change a container while dump runs and takes each result apart by the same layout. The trim
 * setting belongs to each container, and dump itself settles it when it is unset.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "agent/foundation/assoc.h"

namespace kovalo {
namespace {

const std::string kCrLf = "\r\n";

std::string Blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

TEST(AssocDump, EmptyContainerGivesNothingAndFixesTrim) {
  AssocRef a = Assoc::New();
  EXPECT_FALSE(a->trim.has_value());
  EXPECT_EQ(a->dump(), "");
  EXPECT_EQ(a->trim, std::optional<bool>(false));
}

TEST(AssocDump, NamesArePaddedToTheLongestOne) {
  AssocRef a = Assoc::New();
  a->s("agent", "7").s("ok", "1").s("z", "");
  EXPECT_EQ(a->dump(),
            "agent (C) [7]\r\n"
            "ok    (C) [1]\r\n"
            "z     (C) []\r\n");
}

TEST(AssocDump, NestedContainerClosesWithAContinuationLine) {
  AssocRef inner = Assoc::New();
  inner->s("x", "1");
  AssocRef a = Assoc::New();
  a->s("agent", "7").s("ok", inner);
  // The inner dump ends with its own CRLF, and that break opens a continuation line, which is why
  // the closing bracket stands alone after the bar. The bar sits under the opening bracket: name
  // width 5 plus 5 gives 10 blanks.
  EXPECT_EQ(a->dump(),
            "agent (C) [7]\r\n"
            "ok    (O) [x (C) [1]\r\n" +
                Blanks(10) + "|]\r\n");
  // The depth only counts; it never shows in the text.
  EXPECT_EQ(a->dump(3), a->dump());
}

TEST(AssocDump, TwoLevelsOfNesting) {
  AssocRef innermost = Assoc::New();
  innermost->s("z", "1");
  AssocRef inner = Assoc::New();
  inner->s("i", innermost);
  AssocRef a = Assoc::New();
  a->s("ob", inner).s("t", "x");
  // inner renders as  "i (O) [z (C) [1]" CRLF 6 blanks "|]" CRLF
  EXPECT_EQ(a->dump(), "ob (O) [i (O) [z (C) [1]\r\n" + Blanks(7) + "|" + Blanks(6) + "|]\r\n" +
                           Blanks(7) + "|]\r\n" + "t  (C) [x]\r\n");
}

TEST(AssocDump, LineBreaksInValuesBecomeContinuationLines) {
  struct Case {
    std::string value;
    std::string rendered;  // between "[" and "]"
  };
  const std::string cont = kCrLf + Blanks(8) + "|";  // W = 3
  const Case cases[] = {
      {"x\r\ny", "x" + cont + "y"},
      {"x\r\ny\r\n", "x" + cont + "y" + cont},
      {"\r\n", cont},
      {"\r\n\r\n", cont + cont},
      {"a\nb\rc", "a\nb\rc"},  // lone LF or CR stay as they are
      {"a\r\r\nb", "a\r" + cont + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    AssocRef a = Assoc::New();
    a->s("abc", c.value);
    EXPECT_EQ(a->dump(), "abc (C) [" + c.rendered + "]\r\n");
  }
}

TEST(AssocDump, TypeLettersAndTextForms) {
  AssocRef a = Assoc::New();
  a->s("c", "t")
      .s("n", 3)
      .s("f", 2.5)
      .s("m", -0.125)
      .s("j", true)
      .s("k", false)
      .s("d", Date{1970, 1, 2})
      .s("u", Value())
      .s("a", Value::NewList({Value(1), Value("b"), Value::NewList()}));
  EXPECT_EQ(a->dump(),
            "c (C) [t]\r\n"
            "n (N) [3]\r\n"
            "f (N) [2.5]\r\n"
            "m (N) [-0.125]\r\n"
            "j (L) [J]\r\n"
            "k (L) [N]\r\n"
            "d (D) [02.01.1970]\r\n"
            "u (U) [NIL]\r\n"
            "a (A) [{1, b, {}}]\r\n");
}

TEST(AssocDump, TrimStripsBlanksAroundEachValue) {
  AssocRef a = Assoc::New();
  // Blanks go, tabs stay, and a value of blanks alone renders empty.
  a->trim = true;
  a->s("a", "  x  ").s("b", "\tx\t").s("c", "  p\r\nq  ").s("d", "   ");
  // Blanks next to a line break: a rendered line ends with the break, and a
  // continuation begins with "|", so trimming stops there.
  a->s("e", "  \r\n  ").s("f", "x \r\n");
  EXPECT_EQ(a->dump(),
            "a (C) [x]\r\n"
            "b (C) [\tx\t]\r\n"
            "c (C) [p\r\n" +
                Blanks(6) + "|q]\r\n" + "d (C) []\r\n" + "e (C) [\r\n" + Blanks(6) + "|]\r\n" +
                "f (C) [x \r\n" + Blanks(6) + "|]\r\n");
  // The stored values still have their blanks: trim affects the rendering alone.
  a->trim = false;
  EXPECT_EQ(a->dump().substr(0, 14), "a (C) [  x  ]\r");
}

TEST(AssocDump, NestedContainerUsesItsOwnTrim) {
  AssocRef inner = Assoc::New();
  inner->s("x", " 1 ");
  AssocRef a = Assoc::New();
  a->trim = true;
  a->s("o", inner).s("y", " 2 ");
  EXPECT_EQ(a->dump(), "o (O) [x (C) [ 1 ]\r\n" + Blanks(6) + "|]\r\n" + "y (C) [2]\r\n");
  // Dumping the outer container also dumped the inner one, which settled its own unset trim to
  // false; the outer true was not passed down.
  EXPECT_EQ(inner->trim, std::optional<bool>(false));
}

// Two threads work on one container the way the timer thread and the window
// thread share the configuration: one rewrites it, the other renders and
// reads it. Every dump must show whole entries whose values belong to their
// names, in the one layout.
TEST(AssocConcurrency, DumpNeverSeesAHalfChangedContainer) {
  AssocRef a = Assoc::New();
  const int kEntries = 24;
  // The underscores vary the lengths, so the column of the bracket moves as entries come and go.
  // No name here begins another one, which matters because names are matched by their beginning.
  auto name_of = [](int k) { return "name" + std::to_string(k) + std::string(k % 5, '_'); };
  auto value_of = [](const std::string& name, int round) {
    return name + "=" + std::to_string(round % 3) +
           std::string(static_cast<std::size_t>(round % 40), 'v');
  };
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int round = 0; round < 3000; ++round) {
      if (round % 4 == 0) a->zap();
      for (int k = 0; k < kEntries; ++k) a->s(name_of(k), value_of(name_of(k), round));
      if (round % 7 == 0) a->del(name_of(round % kEntries));
    }
    stop = true;
  });

  int dumps = 0;
  int bad = 0;
  // The second condition guarantees one dump even if the writer finishes first.
  while (!stop || dumps == 0) {
    const std::string text = a->dump();
    ++dumps;
    std::size_t pos = 0;
    std::size_t column = std::string::npos;
    while (pos < text.size()) {
      const std::size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) {
        ++bad;
        break;
      }
      const std::string line = text.substr(pos, end - pos);
      pos = end + 2;
      const std::size_t open = line.find(" (C) [");
      // The first line fixes the column; a different one further down would mean that two widths
      // were mixed in one dump.
      if (column == std::string::npos) column = open;
      const std::string name = line.substr(0, line.find(' '));
      // Six characters lead up to the value and one bracket follows it: "name0 (C) [name0=0]" has
      // 19 characters and open is 5, which leaves 7 for the value.
      const std::string value = line.substr(open + 6, line.size() - open - 7);
      if (open != column || line.back() != ']' || value.rfind(name + "=", 0) != 0) ++bad;
    }
    const Value v = a->r("name1_");
    // Nil is allowed, since a zap may have just removed the entry.
    if (!v.IsNil() && v.Text().rfind("name1_=", 0) != 0) ++bad;
  }
  writer.join();
  EXPECT_GT(dumps, 0);
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace kovalo
