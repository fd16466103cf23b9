// The reference service answers and records as the agent's tests rely on.
#include "tests/support/reference_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/service_check/post_helper.h"
#include "tests/support/temp_folder.h"

namespace kovalo::testing {
namespace {

// The values go in as they are, without percent-encoding. Text containing "&", "+" or "%" would
// therefore be read by the service as form syntax.
std::string Envelope(const std::string& anf, const std::string& key, const std::string& chk,
                     const std::string& agent) {
  return "anf=" + anf + "&oldkey=" + key + "&ver=3.0.0&chk=" + chk +
         "&tim=1700000000&agent=" + agent;
}

// The error_code overload turns a folder that cannot be opened, such as one not created yet, into
// an empty list and not an exception. The order of the names is unspecified, so callers must not
// rely on it.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// gtest builds a new fixture object for each test, so each one gets its own service with empty
// queues and no recorded requests.
class ScriptedService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Running()) << service_.ServerLog(); }
  std::optional<std::string> PostKey20(const std::string& body) {
    return Post(service_.Url("key20"), body);
  }
  ReferenceService service_;
};

// The CRC is read as a signed 32-bit number. For "123456789" it is 3421780262, which lies above
// 2147483647, so 4294967296 is subtracted and -873187034 remains. The value for "abc" is below
// that bound and stays positive.
TEST(SignedCrc32, MatchesTheKnownCheckValues) {
  EXPECT_EQ(SignedCrc32("123456789"), -873187034);
  EXPECT_EQ(SignedCrc32("abc"), 891568578);
  EXPECT_EQ(SignedCrc32(""), 0);
}

struct DownloadCase {
  const char* label;
  std::string key;
  // Chooses between the value computed for the key and a fixed wrong one.
  bool right_chk;
  std::string expected;
};

// The serial is the part of the key before the dash, without surrounding blanks, while the check
// value covers the whole key as sent. An empty key is refused even with a matching check value.
// The errors field is itself percent-encoded Windows-1252: "E01%3DFalscher+Schl%FCssel" reads
// "E01=Falscher Schlüssel".
TEST_F(ScriptedService, DownloadAnswerDependsOnKeyAndCheckValue) {
  // With the default suffix the first two keys give a negative and a positive
  // check value, so both halves of the signed conversion are crossed.
  const std::vector<DownloadCase> cases = {
      {"negative check value", "4711-ABCD", true, "agent=3&serial=4711&files=0"},
      {"positive check value", "4711-ABCE", true, "agent=3&serial=4711&files=0"},
      {"serial is trimmed", " 4711 -X", true, "agent=3&serial=4711&files=0"},
      {"key without dash", "4711", true, "agent=3&serial=4711&files=0"},
      {"wrong check value", "4711-ABCD", false,
       "agent=3&serial=4711&errors=E01%3DFalscher+Schl%FCssel&files=0"},
      {"empty key", "", true, "agent=3&serial=&errors=E01%3DFalscher+Schl%FCssel&files=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string chk = c.right_chk ? service_.CheckValueFor(c.key) : "12345";
    auto answer = PostKey20(Envelope("agdn", c.key, chk, "3") + "&unread=0");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
  }
}

// Leaving chk out must give the same answer as a wrong one, with agent and serial still filled in.
TEST_F(ScriptedService, MissingCheckValueIsRejected) {
  auto answer = PostKey20("anf=agdn&oldkey=4711-ABCD&agent=1");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "agent=1&serial=4711&errors=E01%3DFalscher+Schl%FCssel&files=0");
}

// The check value is right here, so the error can only come from the unknown anf.
TEST_F(ScriptedService, UnknownRequestKindIsAnError) {
  auto answer = PostKey20(Envelope("agxx", "4711-A", service_.CheckValueFor("4711-A"), "1"));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "agent=1&serial=4711&errors=E02%3DUnbekannte+Anfrage");
}

struct UploadCase {
  const char* label;
  std::string anf;
  bool right_chk;
  // The length announced for the decoded content, not for its longer percent-encoded form.
  std::string len;
  std::string expected;
  bool stored;
};

// One service handles all rows, so stored files add up; each row compares the number of files
// before and after. A refused upload must not leave a file behind.
TEST_F(ScriptedService, UploadAnswerAndStoredContent) {
  const std::string key = "815-Q";
  // dat decodes to "B\xE4r\r\n1&2=3 +" : 12 bytes.
  const std::string dat = "B%E4r%0D%0A1%262%3D3+%2B";
  const std::vector<UploadCase> cases = {
      {"occupancy accepted", "agup", true, "12",
       "agent=2&serial=815&ok=true&msg=Belegung+%FCbernommen", true},
      {"object info accepted", "agobj", true, "12",
       "agent=2&serial=815&ok=true&msg=Objektinfo+%FCbernommen", true},
      {"wrong check value", "agup", false, "12",
       "agent=2&serial=815&errors=E01%3DFalscher+Schl%FCssel&ok=false", false},
      {"length does not match the content", "agup", true, "13",
       "agent=2&serial=815&errors=E03%3DL%E4nge+der+Datei+stimmt+nicht&ok=false", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string uploads = service_.StateFolder() + "/uploads";
    const auto before = FilesIn(uploads).size();
    std::string chk = c.right_chk ? service_.CheckValueFor(key) : "-1";
    auto answer = PostKey20(Envelope(c.anf, key, chk, "2") + "&dat=" + dat +
                            "&filename=C%3A%5Cdaten%5Cupload%5Cfrei.txt&nr=1&len=" + c.len +
                            "&id=-1747078152");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.expected);
    auto after = FilesIn(uploads);
    ASSERT_EQ(after.size(), before + (c.stored ? 1 : 0));
    if (c.stored) {
      std::string newest;
      // Takes the greatest name as the newest file. That holds only while the part before the
      // first underscore sorts in order of arrival.
      for (const auto& name : after) newest = std::max(newest, name);
      // Cuts off that leading part, so the comparison covers just the request kind and the file
      // name, as in "_agup_frei.txt".
      EXPECT_EQ(newest.substr(newest.find('_')), "_" + c.anf + "_frei.txt");
      EXPECT_EQ(ReadBytes(uploads + "/" + newest), "B\xE4r\r\n1&2=3 +");
    }
  }
}

// The name decodes to "../../../escape.txt"; the folders have to be dropped, leaving one file
// inside uploads.
TEST_F(ScriptedService, UploadFileNameCannotLeaveTheStateFolder) {
  const std::string key = "815-Q";
  auto answer = PostKey20(Envelope("agup", key, service_.CheckValueFor(key), "1") +
                          "&dat=x&filename=..%2F..%2F..%2Fescape.txt&nr=1&len=1&id=1");
  ASSERT_TRUE(answer.has_value());
  auto names = FilesIn(service_.StateFolder() + "/uploads");
  // Fatal, because names[0] below would not exist in an empty list.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].substr(names[0].find('_')), "_agup_escape.txt");
  EXPECT_FALSE(std::filesystem::exists(service_.StateFolder() + "/../escape.txt"));
}

// Each request is kept twice: raw, exactly as sent, and split into decoded fields. The bodies mix
// escapes, unencoded high bytes, a plus, an empty value and a name without "=".
TEST_F(ScriptedService, RecordsEveryRequestByteExact) {
  const std::string first =
      "anf=agup&oldkey=K&dat=%E4%0D%0Aa%26b%3Dc+d&filename=frei.txt&obj[7][frei]=3";
  const std::string second = std::string("anf=agdn&raw=\xE4\xFC&empty=&noequals&plus=a+b");
  ASSERT_TRUE(PostKey20(first));
  ASSERT_TRUE(PostKey20(second));

  auto requests = service_.Requests("key20");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, first);
  EXPECT_EQ(requests[1].raw, second);
  EXPECT_EQ(requests[0].method, "POST");

  using Fields = std::vector<std::pair<std::string, std::string>>;
  // "%26" and "%3D" must be decoded after splitting, or "a&b=c d" would break into two fields.
  // "obj[7][frei]" stays a flat name, where PHP's own form parsing would build nested arrays.
  EXPECT_EQ(requests[0].fields, (Fields{{"anf", "agup"},
                                        {"oldkey", "K"},
                                        {"dat", "\xE4\r\na&b=c d"},
                                        {"filename", "frei.txt"},
                                        {"obj[7][frei]", "3"}}));
  EXPECT_EQ(
      requests[1].fields,
      (Fields{
          {"anf", "agdn"}, {"raw", "\xE4\xFC"}, {"empty", ""}, {"noequals", ""}, {"plus", "a b"}}));
  EXPECT_EQ(requests[1].Field("raw"), "\xE4\xFC");
  // A missing field gives no value, which keeps it apart from a field sent empty.
  EXPECT_FALSE(requests[1].Field("missing").has_value());
  EXPECT_TRUE(service_.Requests("ext20").empty());
}

// The last queued body is empty on purpose: it has to be sent as an empty answer and not be
// mistaken for an empty queue.
TEST_F(ScriptedService, QueuedAnswersGoOutOldestFirstThenTheDefault) {
  const std::vector<std::string> bodies = {"agent=1&serial=4711&files=0",
                                           std::string("txt1=\xE4\r\nzwei\r\n"), ""};
  for (const auto& body : bodies) ASSERT_TRUE(service_.QueueAnswer("key20", body));
  EXPECT_EQ(service_.QueuedAnswers("key20"), 3);

  const std::string key = "4711-ABCD";
  // Agent 7 appears in none of the queued bodies, so the default answer can be told from them.
  const std::string request = Envelope("agdn", key, service_.CheckValueFor(key), "7");
  for (const auto& body : bodies) {
    auto answer = PostKey20(request);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, body);
  }
  EXPECT_EQ(service_.QueuedAnswers("key20"), 0);
  EXPECT_EQ(PostKey20(request), "agent=7&serial=4711&files=0");
  // Answered from the queue or not, every request is recorded.
  EXPECT_EQ(service_.Requests("key20").size(), 4u);
}

// The download on key20 must get its default answer and leave the text queued for ext20 untouched.
// The first inquiry then receives that text and the second the computed one.
TEST_F(ScriptedService, QueuesAreKeptPerEndpoint) {
  ASSERT_TRUE(service_.QueueAnswer("ext20", "aus der Warteschlange"));
  const std::string key = "4711-ABCD";
  EXPECT_EQ(PostKey20(Envelope("agdn", key, service_.CheckValueFor(key), "1")),
            "agent=1&serial=4711&files=0");
  EXPECT_EQ(Post(service_.Url("ext20"), "obj=1&von=a&bis=b&vorgang=c"), "aus der Warteschlange");
  EXPECT_EQ(Post(service_.Url("ext20"), "obj=1&von=a&bis=b&vorgang=c"),
            "Objekt 1 vom a bis b: frei (Vorgang c)\r\n");
}

// A status outside 200-299 is no answer to the platform's transfer, whatever
// body comes with it.
TEST_F(ScriptedService, QueuedStatusIsSent) {
  QueuedAnswerOptions options;
  options.status = 503;
  ASSERT_TRUE(service_.QueueAnswer("key20", "wartung", options));
  const auto result =
      platform::Transfer(service_.Url("key20"), std::nullopt, std::nullopt, "POST", "anf=agdn");
  EXPECT_EQ(result.http_status, 503);
  EXPECT_EQ(result.body, std::nullopt);
}

// An answer that breaks off must not reach the caller as a shorter one, so the transfer gives no
// value at all.
TEST_F(ScriptedService, CutOffAnswerArrivesAsNoAnswer) {
  QueuedAnswerOptions options;
  options.cut_off = true;
  ASSERT_TRUE(service_.QueueAnswer("key20", "agent=1&serial=4711", options));
  EXPECT_FALSE(PostKey20("anf=agdn").has_value());
  // The server itself stays up for the next request.
  EXPECT_TRUE(service_.Running());
  // The queued answer is used up, so this request gets the default one. Without key and check
  // value that is a refusal, but it still counts as an answer.
  EXPECT_TRUE(PostKey20("anf=agdn").has_value());
}

// "A%26B" must decode to one value, "A&B", in the text and in the recorded field, while the raw
// record keeps the escape.
TEST_F(ScriptedService, InquiryIsRecordedAndAnswered) {
  const std::string body = "obj=7&von=01.07.2027&bis=08.07.2027&vorgang=A%26B";
  auto answer = Post(service_.Url("ext20"), body);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "Objekt 7 vom 01.07.2027 bis 08.07.2027: frei (Vorgang A&B)\r\n");
  auto requests = service_.Requests("ext20");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, body);
  EXPECT_EQ(requests[0].Field("vorgang"), "A&B");
}

// The topic travels in the query string and the POST body is empty, so here the raw record holds
// the query. The "<" is escaped as "&lt;" in the page but recorded plainly, and the umlaut stays a
// single Windows-1252 byte.
TEST_F(ScriptedService, HelpPageNamesItsTopic) {
  auto page = Post(service_.BaseUrl() + "/hilfe.php?t=agent+requestlog%E4%3C", "");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("Thema: <strong>agent requestlog\xE4&lt;</strong>"), std::string::npos)
      << *page;
  auto requests = service_.Requests("hilfe");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, "t=agent+requestlog%E4%3C");
  EXPECT_EQ(requests[0].Field("t"), "agent requestlog\xE4<");
}

// Uses Transfer directly, since Post would give only an empty optional and not the 404.
TEST_F(ScriptedService, OnlyTheEndpointsAreServed) {
  for (const char* path : {"/service_lib.php", "/router.php"})
    EXPECT_EQ(platform::Transfer(service_.BaseUrl() + path, std::nullopt, std::nullopt, "POST", "")
                  .http_status,
              404)
        << path;
}

// Port, queued answers and recorded requests have to outlast a stop. "obj=2" is sent while nothing
// listens and is not recorded, so the list holds "obj=1" and "obj=3".
TEST_F(ScriptedService, StopsAndComesBackOnTheSamePort) {
  const std::string url = service_.Url("ext20");
  ASSERT_TRUE(Post(url, "obj=1").has_value());
  ASSERT_TRUE(service_.QueueAnswer("ext20", "nach dem Neustart"));

  service_.Stop();
  EXPECT_FALSE(service_.Running());
  EXPECT_FALSE(Post(url, "obj=2").has_value());

  ASSERT_TRUE(service_.Start()) << service_.ServerLog();
  EXPECT_EQ(service_.Url("ext20"), url);
  EXPECT_EQ(Post(url, "obj=3"), "nach dem Neustart");
  auto requests = service_.Requests("ext20");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].raw, "obj=3");
}

// The first download brings a booking, then every third one after it: calls 1 and 4 of the four
// made here.
TEST(DemoService, HandsOutABookingEveryThirdDownload) {
  ReferenceService service(ServiceOptions{ServiceMode::Demo, ""});
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const std::string key = "4711-ABCD";
  const std::string request = Envelope("agdn", key, service.CheckValueFor(key), "1") + "&unread=0";

  std::vector<int> with_file;
  for (int i = 1; i <= 4; ++i) {
    auto answer = Post(service.Url("key20"), request);
    ASSERT_TRUE(answer.has_value());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    ASSERT_EQ(answer->rfind("agent=1&serial=4711&files=", 0), 0u) << *answer;
    if (answer->find("&files=1&file1=buchung_") != std::string::npos) {
      with_file.push_back(i);
      // CR LF lines and an umlaut, all percent-encoded.
      EXPECT_NE(answer->find(".txt&txt1="), std::string::npos);
      EXPECT_NE(answer->find("%0D%0A"), std::string::npos);
      EXPECT_NE(answer->find("%FC"), std::string::npos);
    } else {
      EXPECT_EQ(*answer, "agent=1&serial=4711&files=0");
    }
  }
  EXPECT_EQ(with_file, (std::vector<int>{1, 4}));

  // A rejected key never gets a file.
  for (int i = 0; i < 3; ++i) {
    // Three refused calls in a row span a whole cycle. After the four downloads above they would
    // be numbers 5, 6 and 7, and 7 is where the next booking would be due if refusals were given
    // files.
    EXPECT_EQ(Post(service.Url("key20"), Envelope("agdn", key, "1", "1")),
              "agent=1&serial=4711&errors=E01%3DFalscher+Schl%FCssel&files=0");
  }
}

}  // namespace
}  // namespace kovalo::testing
