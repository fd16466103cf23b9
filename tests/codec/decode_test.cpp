#include "agent/exchange/decode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kovalo {
namespace {

// A compact picture of a decoded answer: {name=text, name={...}}, in order.
std::string Picture(const AssocRef& a) {
  std::string out = "{";
  const List pairs = a->arr();
  for (std::size_t k = 0; k < pairs->size(); ++k) {
    const List& pair = (*pairs)[k].AsList();
    if (k) out += ", ";
    out += (*pair)[0].Text() + "=";
    const Value& v = (*pair)[1];
    if (v.IsObject()) {
      out += Picture(v.Object());
    } else if (v.Type() == 'C') {
      out += v.Text();
    } else {
      // Appended piece by piece: MinGW's GCC 12 warns falsely about
      // "<" + a temporary text.
      out += '<';
      out += v.Display();
      out += '>';
    }
  }
  return out + "}";
}

const std::string kDimErr = "decode err: max zweidimensionales Array zul\xE4ssig. Dimension hier:";

TEST(QueryDecode, AnswersBecomeNestedContainers) {
  struct Case {
    std::string rx, want;
  };
  const Case cases[] = {
      {"agent=1&serial=12345", "{agent=1, serial=12345}"},
      {"txt1=Hallo+Welt%0D%0A", "{txt1=Hallo Welt\r\n}"},
      {"a=%e4%E4", "{a=\xE4\xE4}"},
      {"a=1&a=2", "{a=2}"},
      {"a=1&b=2&a=3", "{a=3, b=2}"},
      {"x=a=b", "{x=a}"},
      {"x==b", "{x=}"},
      {"x=%3D", "{x==}"},
      {"obj[7]=3", "{obj={7=3}}"},
      {"obj[7][frei]=3", "{obj={7={frei=3}}}"},
      {"obj[7][frei]=3&obj[7][belegt]=1&obj[8][frei]=0",
       "{obj={7={frei=3, belegt=1}, 8={frei=0}}}"},
      {"o]b[k]]=v", "{ob={k=v}}"},
      {"a[b][c][d]=1", "{a[b[c[d=" + kDimErr + "3}"},
      {"a[][][][]=1", "{a[[[[=" + kDimErr + "4}"},
      {"keine Verbindung", "{=keine Verbindung}"},
      {"", "{=}"},
      {"agent=1\r\n&serial=2", "{agent=1, serial=2}"},
      {"age\rnt=1\n&se\r\nrial=2\r\n", "{agent=1, serial=2}"},
      // Raw breaks go before anything is read: also out of an escape, a key.
      {"a=%0\r\nA&b\n=1", "{a=\n, b=1}"},
      {"o\n]b[\rk]=v\r", "{ob={k=v}}"},
      {"a%5Bb%5D=1", "{a%5Bb%5D=1}"},
      {"agent=1&hallo", "{agent=hallo}"},
      {"agent=1&&serial=2", "{agent=, serial=2}"},
      {"agent=1&serial=2&", "{agent=, serial=2}"},
      {"&agent=1", "{=, agent=1}"},
      // With prefix matching "file1" finds the earlier "file10".
      {"file10=a&file1=b", "{file10=b}"},
      {"file1=a&file10=b", "{file1=a, file10=b}"},
      {"a[x]=1&b=2&a[y]=3", "{a={x=1, y=3}, b=2}"},
      {"a[x][p]=1&a[x][q]=2&a[x][p]=3", "{a={x={p=3, q=2}}}"},
      {"a=%zz%4", "{a=%zz%4}"},
      // Brackets far into a long name, and none but look-alike high bytes.
      {"objektnummer[4711]=3", "{objektnummer={4711=3}}"},
      {"objektnu]mmer=3", "{objektnummer=3}"},
      {"\xDB\xDD\xDB\xDD\xDB\xDD\xDB\xDD\xDB=1", "{\xDB\xDD\xDB\xDD\xDB\xDD\xDB\xDD\xDB=1}"},
      {"errors=Fehler+%FCber+Leitung&ok=1",
       "{errors=Fehler \xFC"
       "ber Leitung, ok=1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rx);
    EXPECT_EQ(Picture(QUERY_DECODE(c.rx)), c.want);
  }
}

TEST(QueryDecode, PlainAndKeyedUseOfOneNameDoNotCrash) {
  // A name used plain and then with keys: the keyed piece replaces the text.
  EXPECT_EQ(Picture(QUERY_DECODE("a=1&a[b]=2")), "{a={b=2}}");
  EXPECT_EQ(Picture(QUERY_DECODE("a[b]=2&a=1")), "{a=1}");
  EXPECT_EQ(Picture(QUERY_DECODE("a[b]=1&a[b][c]=2")), "{a={b={c=2}}}");
  // An empty base name finds the first entry, as every empty name does.
  EXPECT_EQ(Picture(QUERY_DECODE("x=1&[b]=2")), "{x={b=2}}");
  EXPECT_EQ(Picture(QUERY_DECODE("[b]=2")), "{={b=2}}");
  EXPECT_EQ(Picture(QUERY_DECODE("[b][c]=2&[b][d]=3")), "{={b={c=2, d=3}}}");
}

TEST(QueryDecode, ValuesAreTextAndTheInputIsUntouched) {
  const std::string rx = "agent=7&files=2&file1=a.txt&txt1=x%00y";
  const std::string copy = rx;
  AssocRef a = QUERY_DECODE(rx);
  EXPECT_EQ(rx, copy);
  EXPECT_EQ(a->r("agent").Type(), 'C');
  EXPECT_EQ(a->r("files"), Value("2"));
  EXPECT_EQ(a->r("txt1"), Value(std::string("x\0y", 3)));
  EXPECT_EQ(a->r("missing", "0"), Value("0"));
  // Every call builds a fresh container.
  EXPECT_NE(QUERY_DECODE(rx), QUERY_DECODE(rx));
}

TEST(QueryDecode, LargeAnswerWithManyFiles) {
  std::string rx = "agent=1&serial=4711&files=2000";
  const std::string body(1000, 'x');
  for (int k = 1; k <= 2000; ++k) {
    rx += "&file" + std::to_string(k) + "=b" + std::to_string(k) + ".txt";
    rx += "&txt" + std::to_string(k) + "=" + body + "%0D%0A" + std::to_string(k);
  }
  AssocRef a = QUERY_DECODE(rx);
  // "file1" arrives before "file10", so no name swallows a later one.
  EXPECT_EQ(a->len(), 3 + 4000);
  EXPECT_EQ(a->r("file1"), Value("b1.txt"));
  EXPECT_EQ(a->r("file2000"), Value("b2000.txt"));
  EXPECT_EQ(a->r("txt1234"), Value(body + "\r\n1234"));

  // Late pieces in a large answer: a name that begins earlier ones replaces
  // the first of them in place; a new one goes to the end.
  a = QUERY_DECODE(rx + "&file1=neu&txt=erster&=leer&file20001=x");
  EXPECT_EQ(a->len(), 3 + 4000 + 1);
  EXPECT_EQ(a->r("agent"), Value("leer"));
  EXPECT_EQ(a->r("file1"), Value("neu"));
  EXPECT_EQ(a->r("file10"), Value("b10.txt"));
  EXPECT_EQ(a->r("txt1"), Value("erster"));
  const List names = a->narr();
  EXPECT_EQ(names->back(), Value("file20001"));
  EXPECT_EQ((*names)[3], Value("file1"));
}

TEST(UrlDecode, PlusPercentAndEverythingElse) {
  struct Case {
    std::string txt, want;
  };
  const Case cases[] = {
      {"", ""},
      {"a+b", "a b"},
      {"%2B", "+"},
      {"%2b%2B", "++"},
      {"%00", std::string(1, '\0')},
      {"%ff%FF", "\xFF\xFF"},
      {"100%25", "100%"},
      {"%", "%"},
      {"%4", "%4"},
      {"a%", "a%"},
      {"a%4", "a%4"},
      {"%G1", "%G1"},
      {"%4G", "%4G"},
      {"%%41", "%A"},
      {"%+41", "% 41"},
      {"%4%41", "%4A"},
      {"\xE4\r\n", "\xE4\r\n"},
      // The plain part is searched eight bytes at a time: the first sign
      // in the last byte of a word, the first of the next, past a whole
      // word, only in the tail; bytes 0xA5 and 0xAB differ from "%" and
      // "+" only in the high bit.
      {"abcdefg+h", "abcdefg h"},
      {"abcdefgh%41", "abcdefghA"},
      {"abcdefghijklmnopq+", "abcdefghijklmnopq "},
      {"\xA5\xAB\xA5\xAB\xA5\xAB\xA5\xAB\xA5\xAB", "\xA5\xAB\xA5\xAB\xA5\xAB\xA5\xAB\xA5\xAB"},
      {"\xA5\xAB\xA5\xAB\xA5\xAB\xA5\xAB%41",
       "\xA5\xAB\xA5\xAB\xA5\xAB\xA5\xAB"
       "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txt);
    EXPECT_EQ(URL_DECODE(c.txt), c.want);
  }
}

TEST(UrlDecode, NeverReadsPastTheText) {
  // Views cut out of a longer buffer: the bytes behind the view would make a
  // valid escape if the decoder looked at them.
  const std::string buffer = "x%41%41";
  for (std::size_t len = 0; len <= buffer.size(); ++len) {
    const std::string_view view(buffer.data(), len);
    SCOPED_TRACE(std::string(view));
    const std::string got = URL_DECODE(view);
    const std::string want[] = {"", "x", "x%", "x%4", "xA", "xA%", "xA%4", "xAA"};
    EXPECT_EQ(got, want[len]);
  }
}

TEST(HexToDez, TwoHexDigitsOrNothing) {
  struct Case {
    std::string hex;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"4a", 74},
      {"4A", 74},
      {"FF", 255},
      {"ff", 255},
      {"00", 0},
      {"0f", 15},
      {"G1", std::nullopt},
      {"1", std::nullopt},
      {"123", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"-1", std::nullopt},
      {"x1", std::nullopt},
      {std::string("\0"
                   "1",
                   2),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(HEX_TO_DEZ(c.hex), c.want);
  }
  for (int b = 0; b < 256; ++b) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", b);
    EXPECT_EQ(HEX_TO_DEZ(buf), b);
  }
}

}  // namespace
}  // namespace kovalo
