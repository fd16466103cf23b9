// NACHFRAGE through its header, against the reference service on loopback:
// what arrives at the service, what comes back, and how the call refuses
// what it cannot use.
#include "inquiry/kovalo_inquiry.h"

#include <stdlib.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/free_port.h"
#include "tests/support/reference_service.h"

namespace {

using kovalo::testing::QueuedAnswerOptions;
using kovalo::testing::ReferenceService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;

// A failed call is compared with these 16 bytes and no line end, so a service answer "Keine
// Verbindung\r\n" counts as a different text.
constexpr char kNoConnection[] = "Keine Verbindung";

// Changes the environment of the whole process, so it has to run before the call that should see
// it and while no other thread is making one. The values stay set after a test ends.
void PointServiceAt(const std::string& base_url) {
  ::setenv("KOVALO_SERVICE_URL", base_url.c_str(), 1);
  // A proxy from the developer's environment would take the loopback calls.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
}

// One call as a C caller makes it; nothing when NACHFRAGE returned NULL.
// Also checks the promised zero byte after the answer.
std::optional<std::string> Ask(const char* obj, const char* von, const char* bis,
                               const char* vorgang) {
  // Starts with a value no answer here has, so a rejected call that leaves the length untouched
  // fails the check for 0 below.
  size_t length = 12345;
  char* answer = NACHFRAGE(obj, von, bis, vorgang, &length);
  if (answer == nullptr) {
    EXPECT_EQ(length, 0u) << "a rejected call reports length 0";
    return std::nullopt;
  }
  // Reads one byte past the reported length, so the buffer must hold length + 1 bytes even for an
  // empty answer.
  EXPECT_EQ(answer[length], '\0') << "the answer is followed by a zero byte";
  // Copied by length and not up to the first zero byte, because some answers carry zero bytes
  // inside. The copy is made before the buffer goes back to the library.
  std::string text(answer, length);
  kovalo_inquiry_free(answer);
  return text;
}

// GoogleTest builds a new fixture for each test, so each one has its own service object, and the
// request counts below start from zero.
class InquiryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a service that did not start shows
    // its log and not a row of failed answers.
    ASSERT_TRUE(service_.Running()) << service_.ServerLog();
    PointServiceAt(service_.BaseUrl());
  }

  ReferenceService service_;
};

struct BodyCase {
  const char* name;
  const char* obj;
  const char* von;
  const char* bis;
  const char* vorgang;
  std::string body;
};

TEST_F(InquiryTest, BodyArrivesExactlyAsBuilt) {
  const BodyCase cases[] = {
      {"plain", "4711", "01.08.2024", "15.08.2024", "A-17",
       "obj=4711&von=01.08.2024&bis=15.08.2024&vorgang=A-17"},
      {"all empty", "", "", "", "", "obj=&von=&bis=&vorgang="},
      // The values are not escaped: the service sees a different field
      // structure, which some callers rely on.
      {"separators inside values", "12&von=x", "a=b", "=", "&&",
       "obj=12&von=x&von=a=b&bis==&vorgang=&&"},
      {"no percent-encoding, no decoding", "Haus 3+4", "%41", "50%", "a%2Bb",
       "obj=Haus 3+4&von=%41&bis=50%&vorgang=a%2Bb"},
      {"Windows-1252 bytes unconverted", "M\xFCller", "\xE4", "\x80",
       "Stra\xDF"
       "e",
       "obj=M\xFCller&von=\xE4&bis=\x80&vorgang=Stra\xDF"
       "e"},
      {"line ends inside values", "a\r\nb", "\n", "\r", "x\r\n",
       "obj=a\r\nb&von=\n&bis=\r&vorgang=x\r\n"},
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Ask(c.obj, c.von, c.bis, c.vorgang).has_value());
    ++sent;
    // The list holds the requests of the earlier cases too, so it must have grown by exactly one.
    // The check is fatal because back() needs an entry and a wrong count would upset each later
    // case.
    const auto requests = service_.Requests("ext20");
    ASSERT_EQ(requests.size(), sent) << "exactly one request per call";
    EXPECT_EQ(requests.back().raw, c.body);
    EXPECT_EQ(requests.back().method, "POST");
  }
}

TEST_F(InquiryTest, ServiceReadsPlainValuesAsTheFourFormFields) {
  ASSERT_TRUE(Ask("4711", "01.08.2024", "15.08.2024", "A-17").has_value());
  const auto requests = service_.Requests("ext20");
  ASSERT_EQ(requests.size(), 1u);
  // Only the start is compared, which leaves room for a parameter such as a charset after the
  // media type.
  EXPECT_THAT(requests[0].content_type, StartsWith("application/x-www-form-urlencoded"));
  EXPECT_THAT(requests[0].fields, ElementsAre(Pair("obj", "4711"), Pair("von", "01.08.2024"),
                                              Pair("bis", "15.08.2024"), Pair("vorgang", "A-17")));
}

// Since 7 is odd, i * 7 runs through all 256 values in each block of 256 bytes. The term i / 256
// shifts each block by one: byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1. Neighbouring blocks
// therefore differ, and a lost or swapped one shows.
std::string EveryByteValue(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// One queued answer and what the caller must get for it: sent goes out as the body under the given
// options, expected is the whole text NACHFRAGE returns.
struct AnswerCase {
  const char* name;
  std::string sent;
  QueuedAnswerOptions options;
  std::string expected;
};

TEST_F(InquiryTest, AnswerComesBackByteForByte) {
  const auto with_status = [](int status) {
    QueuedAnswerOptions options;
    options.status = status;
    return options;
  };
  QueuedAnswerOptions cut_off;
  cut_off.cut_off = true;
  const std::string big = EveryByteValue(1 << 20);

  // Texts with a zero byte are built with an explicit length, 8 for "vor\0nach", since a plain
  // literal would end at the zero and the case would test nothing.
  const AnswerCase cases[] = {
      {"line ends kept", "Objekt frei\r\nZeile 2\r\n\r\n", {}, "Objekt frei\r\nZeile 2\r\n\r\n"},
      {"percent escapes not decoded", "a%20b+c%26%zz%", {}, "a%20b+c%26%zz%"},
      {"NUL byte inside", std::string("vor\0nach", 8), {}, std::string("vor\0nach", 8)},
      {"NUL byte at the end", std::string("ok\0", 3), {}, std::string("ok\0", 3)},
      {"Windows-1252 bytes", "\xE4\xF6\xFC\xDF\x80\xFF", {}, "\xE4\xF6\xFC\xDF\x80\xFF"},
      {"empty answer is an answer", "", {}, ""},
      {"looks like the failure text but is the answer",
       "Keine Verbindung\r\n",
       {},
       "Keine Verbindung\r\n"},
      {"another success status", "Objekt frei", with_status(203), "Objekt frei"},
      // Only an answer with a success status is the service's word: a
      // proxy's or gateway's error page, a hoster's redirect or a captive
      // portal's login page must not reach the caller as if it were.
      {"service error page", "Fehler 17", with_status(500), kNoConnection},
      {"gateway's error page", "<html>Bad Gateway</html>", with_status(502), kNoConnection},
      {"redirect", "<html>Moved</html>", with_status(302), kNoConnection},
      {"a megabyte of every byte value", big, {}, big},
      // An answer that ends before its announced length never arrived.
      {"answer cut off", "Objekt 4711 fr", cut_off, kNoConnection},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Queued before the call, because the service hands it out when the inquiry arrives.
    ASSERT_TRUE(service_.QueueAnswer("ext20", c.sent, c.options));
    const auto answer = Ask("4711", "01.08.2024", "15.08.2024", "A-17");
    // The failure text is an answer too: NACHFRAGE returns NULL for unusable arguments, not for a
    // failed transfer, so there must be a value in the error cases as well.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->size(), c.expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch in the megabyte case prints 40 bytes and not
    // both texts.
    EXPECT_TRUE(*answer == c.expected) << "answer differs; first bytes: " << answer->substr(0, 40);
  }
  // An empty queue shows that the answers were really fetched, so the failure texts above did not
  // come from calls that never reached the service.
  EXPECT_EQ(service_.QueuedAnswers("ext20"), 0);
}

TEST(InquiryNoService, NothingListeningGivesNoConnection) {
  const int port = kovalo::testing::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  // The port was free a moment ago and nobody listens on it, so the connection itself fails,
  // before any HTTP is spoken.
  PointServiceAt("http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(Ask("4711", "01.08.2024", "15.08.2024", "A-17"), kNoConnection);
  EXPECT_EQ(Ask("", "", "", ""), kNoConnection);
}

TEST_F(InquiryTest, ServiceGoneBetweenCallsGivesNoConnectionThenAnswersAgain) {
  ASSERT_TRUE(service_.QueueAnswer("ext20", "erste"));
  EXPECT_EQ(Ask("1", "2", "3", "4"), "erste");
  service_.Stop();
  EXPECT_EQ(Ask("1", "2", "3", "4"), kNoConnection);
  // The address in the environment is not set again, so this relies on the service coming back on
  // the same port. The library must also recover by itself after the failed call.
  ASSERT_TRUE(service_.Start()) << service_.ServerLog();
  ASSERT_TRUE(service_.QueueAnswer("ext20", "zweite"));
  EXPECT_EQ(Ask("1", "2", "3", "4"), "zweite");
}

TEST_F(InquiryTest, NullTextIsRejectedWithoutRequest) {
  struct NullCase {
    const char* name;
    const char* obj;
    const char* von;
    const char* bis;
    const char* vorgang;
  };
  const NullCase cases[] = {
      {"obj", nullptr, "01.08.2024", "15.08.2024", "A-17"},
      {"von", "4711", nullptr, "15.08.2024", "A-17"},
      {"bis", "4711", "01.08.2024", nullptr, "A-17"},
      {"vorgang", "4711", "01.08.2024", "15.08.2024", nullptr},
      {"all", nullptr, nullptr, nullptr, nullptr},
  };
  // One NULL among good values is enough for a rejection, whichever place it is in. Ask also
  // checks that the length was set to 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ask(c.obj, c.von, c.bis, c.vorgang), std::nullopt);
  }
  EXPECT_TRUE(service_.Requests("ext20").empty()) << "a rejected call sends nothing";

  // Without a place for the length the rejection is the same NULL.
  EXPECT_EQ(NACHFRAGE(nullptr, "", "", "", nullptr), nullptr);
}

TEST_F(InquiryTest, LengthIsOptional) {
  ASSERT_TRUE(service_.QueueAnswer("ext20", "Objekt 4711 frei"));
  char* answer = NACHFRAGE("4711", "01.08.2024", "15.08.2024", "A-17", nullptr);
  ASSERT_NE(answer, nullptr);
  // A plain C string comparison works without a length because this answer has no zero byte inside
  // and the library puts one after it.
  EXPECT_STREQ(answer, "Objekt 4711 frei");
  kovalo_inquiry_free(answer);
  EXPECT_EQ(service_.Requests("ext20").size(), 1u);
}

TEST_F(InquiryTest, CallsFromSeveralThreadsAtOnceKeepTheirOwnAnswers) {
  constexpr int kThreads = 8;
  constexpr int kCallsEach = 4;
  // With no queued answer the service answers each inquiry with its own
  // values, so a mixed-up answer shows.
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes only to failures[t], and the outer vector keeps its size, so no lock is
    // needed. The lists are read only after the joins.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kCallsEach; ++i) {
        const std::string obj = "O" + std::to_string(t) + "x" + std::to_string(i);
        const std::string vorgang = "V" + std::to_string(t) + "y" + std::to_string(i);
        size_t length = 0;
        char* answer = NACHFRAGE(obj.c_str(), "01.08.2024", "15.08.2024", vorgang.c_str(), &length);
        const std::string text = answer == nullptr ? "(null)" : std::string(answer, length);
        kovalo_inquiry_free(answer);
        // The space after the object and the bracket after the vorgang end the match, so a longer
        // value with the same beginning does not pass for this one.
        if (text.find("Objekt " + obj + " ") == std::string::npos ||
            text.find("(Vorgang " + vorgang + ")") == std::string::npos) {
          failures[t].push_back(obj + ": " + text);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  for (const auto& list : failures) EXPECT_THAT(list, ::testing::IsEmpty());
  // The order in which the threads' requests arrive is open, so the 8 * 4 = 32 bodies are compared
  // as sets.
  std::set<std::string> received;
  for (const auto& request : service_.Requests("ext20")) received.insert(request.raw);
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kCallsEach; ++i) {
      expected.insert("obj=O" + std::to_string(t) + "x" + std::to_string(i) +
                      "&von=01.08.2024&bis=15.08.2024&vorgang=V" + std::to_string(t) + "y" +
                      std::to_string(i));
    }
  }
  EXPECT_EQ(received, expected);
}

}  // namespace
