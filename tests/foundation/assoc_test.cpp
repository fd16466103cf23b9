/*
 * Checks an ordered container of names and values through its public methods: set, read, reverse
 * lookup, accumulate, delete, list and clone. A lookup by name takes the first entry whose stored
 * name begins with the searched one, and setting and deleting find their entry the same way, so
 * the order of insertion is part of the behaviour under test. Each test builds its own containers,
 * so the tests share no state and may run in any order.
 */
#include "agent/foundation/assoc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kovalo {
namespace {

// The list from narr() is held in a local, so that it lives as long as the loop that walks over
// it.
std::vector<std::string> Names(const Assoc& a) {
  std::vector<std::string> out;
  const List names = a.narr();
  for (const Value& v : *names) out.push_back(v.Text());
  return out;
}

// The container of the agent's own config keys, where one name is the
// beginning of another: the order decides what a short name finds.
AssocRef UploadKeys() {
  // Both names begin with "upload", so the one set first answers for that short name; swapping the
  // two calls would change the results below.
  AssocRef a = Assoc::New();
  a->s("uploadfile", "frei.txt").s("uploadobjfile", "objekt.txt");
  return a;
}

TEST(AssocMatching, StoredNameBeginningWithSearchedNameWins) {
  AssocRef a = UploadKeys();
  // "uploadfile" does not begin with "uploadobj", so the search passes over it to the second
  // entry.
  EXPECT_EQ(a->r("uploadobj"), Value("objekt.txt"));
  EXPECT_EQ(a->r("upload"), Value("frei.txt"));
  // Every name begins with the empty name, so the first entry answers.
  EXPECT_EQ(a->r(""), Value("frei.txt"));
  // Longer than every stored name, or differing in case: no match.
  EXPECT_TRUE(a->r("uploadfile2").IsNil());
  EXPECT_TRUE(a->r("Upload").IsNil());
  EXPECT_TRUE(a->r(" upload").IsNil());

  // Setting matches like reading: "upload" finds "uploadfile", replaces its value and keeps the
  // longer stored name, so no third entry appears.
  a->s("upload", "neu.txt");
  EXPECT_EQ(a->len(), 2);
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"uploadfile", "uploadobjfile"}));
  EXPECT_EQ(a->r("uploadfile"), Value("neu.txt"));
  EXPECT_EQ(a->r("uploadobjfile"), Value("objekt.txt"));
}

TEST(AssocMatching, NamesWithZeroBytesAndHighBytesCompareByteForByte) {
  AssocRef a = Assoc::New();
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  const std::string with_zero("a\0b", 3);
  a->s(with_zero, 1).s("a", 2).s("\xE4x", 3);
  EXPECT_EQ(a->len(), 2);  // "a" found the entry "a\0b"
  // The value is 2 because setting "a" overwrote the 1 stored under "a\0b".
  EXPECT_EQ(a->r(std::string("a\0", 2)), Value(2));
  // Differs from the stored name only behind the zero byte, so a comparison that stopped there
  // would report a match.
  EXPECT_TRUE(a->r(std::string("a\0c", 3)).IsNil());
  EXPECT_EQ(a->r("\xE4"), Value(3));
}

TEST(AssocRead, DefaultOnlyWhenNothingMatches) {
  AssocRef a = Assoc::New();
  EXPECT_TRUE(a->r("missing").IsNil());
  EXPECT_EQ(a->r("missing", "x"), Value("x"));
  // An entry that holds nil still counts as found: the default stands in for a missing name, not
  // for an empty value.
  a->s("leer", Value());
  EXPECT_TRUE(a->r("leer", "x").IsNil());
  EXPECT_EQ(a->r("leer", "x").Type(), 'U');
}

TEST(AssocSet, KeepsPositionAndAppendsNewNames) {
  AssocRef a = Assoc::New();
  // The second "b" replaces the value in place, so the order stays a, b, c and the length 3,
  // although the new value is of another kind.
  a->s("a", 1).s("b", 2).s("c", 3).s("b", "zwei");
  EXPECT_EQ(a->len(), 3);
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a->r("b"), Value("zwei"));
}

TEST(AssocSet, ValuesKeepTheirKindAndListsAndContainersAreShared) {
  AssocRef a = Assoc::New();
  AssocRef b = Assoc::New();
  List list = Value::NewList({Value(1)});
  AssocRef inner = Assoc::New();
  a->s("l", list).s("o", inner).s("d", Date{2024, 2, 29}).s("j", true).s("n", 2.5);
  b->s("l", list);
  // Both changes come after the values were stored. They show up through the containers only
  // because a list or container is stored as a handle to the same object.
  list->emplace_back(2);
  inner->s("x", "1");
  EXPECT_EQ(b->r("l").AsList()->size(), 2u);
  EXPECT_EQ(a->r("l").AsList()->size(), 2u);
  EXPECT_EQ(a->r("o").Object()->r("x"), Value("1"));
  EXPECT_EQ(a->r("d"), Value(Date{2024, 2, 29}));
  EXPECT_EQ(a->r("j"), Value(true));
  EXPECT_EQ(a->r("n"), Value(2.5));
}

// The reverse lookups go from value to name: n gives the name, or the default, and i gives the
// position counted from 1, with 0 for not found.
TEST(AssocReverse, NAndIMatchValuesByPrefixForTextAndByEqualityOtherwise) {
  AssocRef a = Assoc::New();
  AssocRef inner = Assoc::New();
  a->s("t", "Hallo Welt")
      .s("z", 7)
      .s("j", false)
      .s("d", Date{1970, 1, 2})
      .s("o", inner)
      .s("u", Value());
  struct Case {
    Value such;
    const char* name;  // nullptr: not found
    int pos;
  };
  // "Hallo" finds "Hallo Welt" but "Welt" does not, as it stands only inside the text. Kinds must
  // agree too: the text "7" does not find the number 7. Containers match by identity: a new one is
  // as empty as inner and still is not found.
  const Case cases[] = {
      {"Hallo", "t", 1},
      {"Hallo Welt", "t", 1},
      {"Welt", nullptr, 0},
      {"", "t", 1},
      {7, "z", 2},
      {"7", nullptr, 0},
      {8, nullptr, 0},
      {false, "j", 3},
      {true, nullptr, 0},
      {Date{1970, 1, 2}, "d", 4},
      {Date{1970, 1, 3}, nullptr, 0},
      {inner, "o", 5},
      {Assoc::New(), nullptr, 0},
      {Value(), "u", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.such.Display());
    EXPECT_EQ(a->i(c.such), c.pos);
    if (c.name) {
      EXPECT_EQ(a->n(c.such, "def"), Value(c.name));
    } else {
      EXPECT_EQ(a->n(c.such, "def"), Value("def"));
      // Without a default, a failed lookup gives nil.
      EXPECT_TRUE(a->n(c.such).IsNil());
    }
  }
}

TEST(AssocAd, JoinsTextsAddsNumbersOrAppends) {
  AssocRef a = Assoc::New();
  // Each added text is joined on with " | " between: "a", then "a | b", then "a | b | c".
  a->s("k", "a").ad("k", "b").ad("k", "c");
  EXPECT_EQ(a->r("k"), Value("a | b | c"));
  // Numbers are summed instead: 1 + 2 + 0.5 = 3.5.
  a->s("n", 1).ad("n", 2).ad("n", 0.5);
  EXPECT_EQ(a->r("n"), Value(3.5));
  // With no entry to add to, ad stores the value as it is, without a separator.
  a->ad("neu", "x");
  EXPECT_EQ(a->len(), 3);
  EXPECT_EQ(a->r("neu"), Value("x"));
  // Kinds that do not fit leave the entry alone instead of corrupting it.
  a->ad("k", 5).ad("n", "text");
  EXPECT_EQ(a->r("k"), Value("a | b | c"));
  EXPECT_EQ(a->r("n"), Value(3.5));
}

TEST(AssocAadd, CreatesAListAndAppendsToIt) {
  AssocRef a = Assoc::New();
  a->aadd("k", 1);
  // Taken before the later additions, so that its size shows whether they went into this list or
  // into a replacement.
  List first = a->r("k").AsList();
  ASSERT_TRUE(first);
  a->aadd("k", 2).aadd("k", "drei");
  ASSERT_EQ(first->size(), 3u);  // the same list grows
  EXPECT_EQ((*first)[0], Value(1));
  EXPECT_EQ((*first)[1], Value(2));
  EXPECT_EQ((*first)[2], Value("drei"));
  EXPECT_EQ(a->len(), 1);
}

TEST(AssocAtw, FindsSubstringOfTextValues) {
  AssocRef a = Assoc::New();
  a->s("zahl", 12).s("eins", "abc").s("zwei", "xbcx");
  // Both texts contain "bc", so the earlier entry is the answer; "cx" occurs only in "xbcx".
  EXPECT_EQ(a->atw("bc", "d"), Value("eins"));
  EXPECT_EQ(a->atw("cx", "d"), Value("zwei"));
  EXPECT_EQ(a->atw("12", "d"), Value("d"));  // numbers are not searched
  // The empty text finds nothing here, unlike the empty name in r and del.
  EXPECT_EQ(a->atw("", "d"), Value("d"));
  EXPECT_EQ(Assoc::New()->atw("a", "d"), Value("d"));
  EXPECT_TRUE(a->atw("zzz").IsNil());
}

TEST(AssocDel, RemovesFirstMatchAndClosesTheGap) {
  AssocRef a = Assoc::New();
  a->s("a", 1).s("b", 2).s("c", 3);
  a->del("a");
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"b", "c"}));
  // The value 3 moved from position 3 to 2 when the first entry went.
  EXPECT_EQ(a->i(Value(3)), 2);
  // Deleting a name that matches nothing changes nothing.
  a->del("x");
  EXPECT_EQ(a->len(), 2);
  a->del("");  // the empty name matches the first entry
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"c"}));
}

TEST(AssocZap, EmptiesButKeepsTrim) {
  AssocRef a = Assoc::New();
  a->trim = true;
  a->s("a", 1).zap();
  EXPECT_EQ(a->len(), 0);
  EXPECT_TRUE(a->r("a").IsNil());
  EXPECT_EQ(a->trim, std::optional<bool>(true));
  // The container stays usable after zap, and new entries start again at the front.
  a->s("b", 2);
  EXPECT_EQ(Names(*a), (std::vector<std::string>{"b"}));
}

TEST(AssocLists, ArrNarrWarrAreNewListsInOrder) {
  AssocRef a = Assoc::New();
  // The list inside the list is there to show how deep warr copies; one level alone could not tell
  // a shallow copy from a full one.
  List inner_list = Value::NewList({Value(1), Value::NewList({Value(2)})});
  AssocRef inner = Assoc::New();
  a->s("a", 1).s("b", 2).s("l", inner_list).s("o", inner);

  // Each element of arr is itself a list of two: the name, then the value.
  List pairs = a->arr();
  ASSERT_EQ(pairs->size(), 4u);
  EXPECT_EQ((*(*pairs)[0].AsList())[0], Value("a"));
  EXPECT_EQ((*(*pairs)[0].AsList())[1], Value(1));
  EXPECT_EQ((*(*pairs)[1].AsList())[0], Value("b"));
  EXPECT_EQ((*(*pairs)[1].AsList())[1], Value(2));
  EXPECT_EQ((*(*pairs)[2].AsList())[1], Value(inner_list));  // arr shares

  // Emptying the returned list must not reach the container, which still has its four entries.
  pairs->clear();
  EXPECT_EQ(a->len(), 4);

  List names = a->narr();
  EXPECT_EQ(names->size(), 4u);
  names->clear();
  EXPECT_EQ(Names(*a).size(), 4u);

  List values = a->warr();
  ASSERT_EQ(values->size(), 4u);
  EXPECT_EQ((*values)[0], Value(1));
  // Lists are copied all the way down, containers are shared.
  const List& copied = (*values)[2].AsList();
  // These compare the list handles, not the contents: the outer and the inner list must both be
  // new objects, while the 2 inside stays equal.
  EXPECT_NE(copied, inner_list);
  EXPECT_NE((*copied)[1].AsList(), (*inner_list)[1].AsList());
  EXPECT_EQ((*(*copied)[1].AsList())[0], Value(2));
  EXPECT_EQ((*values)[3], Value(inner));
}

TEST(AssocClone, IndependentEntriesSharedValuesNoTrim) {
  AssocRef a = Assoc::New();
  AssocRef inner = Assoc::New();
  a->trim = true;
  a->s("a", 1).s("ab", 2).s("x", inner);
  AssocRef b = a->clone();
  EXPECT_EQ(Names(*b), (std::vector<std::string>{"a", "ab", "x"}));
  // The entry "a" comes first but does not begin with "ab", so the longer name still reaches its
  // own entry.
  EXPECT_EQ(b->r("ab"), Value(2));
  EXPECT_FALSE(b->trim.has_value());
  EXPECT_EQ(b->r("x"), Value(inner));
  // One change to an existing entry and one new entry in the clone: the source must keep its value
  // 1 and its length 3.
  b->s("a", 9).s("neu", 1);
  EXPECT_EQ(a->r("a"), Value(1));
  EXPECT_EQ(a->len(), 3);
}

}  // namespace
}  // namespace kovalo
