// The WinHTTP transfer under Wine against real peers: the PHP reference
// service and the misbehaving peer, through the same probe for every case.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"
#include "tests/wine/wine_run.h"

namespace {

using kovalo::testing::HostilePeer;
using kovalo::testing::QueuedAnswerOptions;
using kovalo::testing::ReferenceService;
using kovalo::testing::TempFolder;
using kovalo::wine::RunWindowsProgram;
using kovalo::wine::WindowsFile;
using kovalo::wine::WindowsPath;
using namespace std::chrono_literals;

struct Outcome {
  bool answered = false;
  std::string body;
  std::chrono::milliseconds took{0};
  std::string log;
};

class WinHttpTransfer : public ::testing::Test {
 protected:
  void SetUp() override { KOVALO_REQUIRE_WINDOWS_PROGRAM(Probe()); }

  static std::string Probe() { return WindowsFile("tests/windows/helpers/transfer_probe.exe"); }

  // One transfer; `options` as transfer_probe takes them.
  Outcome Load(const std::string& url, std::vector<std::string> options = {},
               const std::string& body = "") {
    const std::string body_file = folder_.File("body");
    kovalo::testing::WriteBytes(body_file, body);
    std::vector<std::string> args = {WindowsPath(folder_.File("answer")), url,
                                     "--body=" + WindowsPath(body_file)};
    args.insert(args.end(), options.begin(), options.end());
    std::remove(folder_.File("answer").c_str());
    const auto run = RunWindowsProgram(Probe(), args, {}, 120s);
    Outcome outcome;
    outcome.answered = run.exit_code == 0;
    outcome.log = run.out + run.err;
    if (outcome.answered) outcome.body = kovalo::testing::ReadBytes(folder_.File("answer"));
    // The probe's own measure, without Wine's start.
    const auto ms = run.out.find(" ms ");
    if (ms != std::string::npos)
      outcome.took = std::chrono::milliseconds(std::stoll(run.out.substr(ms + 4)));
    return outcome;
  }

  TempFolder folder_{"kovalo-winhttp"};
};

TEST_F(WinHttpTransfer, PostsTheBodyAndReturnsTheAnswerByteForByte) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const std::string answer("agent=1\r\nline two\r\n\0zero\xE4\xF6\xFC%41+&=", 31);
  const std::string body =
      "obj=4711&von=01.08.2024&text=Gr\xFC\xDF"
      "e%20x+y&leer=";
  ASSERT_TRUE(service.QueueAnswer("ext20", answer));
  const auto got = Load(service.Url("ext20"), {}, body);
  ASSERT_TRUE(got.answered) << got.log;
  EXPECT_EQ(got.body, answer);
  const auto requests = service.Requests("ext20");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, body);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
}

TEST_F(WinHttpTransfer, AnyStatusBringsItsBodyAndAnEmptyAnswerIsAnAnswer) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions error;
  error.status = 500;
  ASSERT_TRUE(service.QueueAnswer("ext20", "fehler=intern", error));
  ASSERT_TRUE(service.QueueAnswer("ext20", ""));
  auto got = Load(service.Url("ext20"));
  ASSERT_TRUE(got.answered) << got.log;
  EXPECT_EQ(got.body, "fehler=intern");
  got = Load(service.Url("ext20"));
  ASSERT_TRUE(got.answered) << got.log;
  EXPECT_EQ(got.body, "");
}

TEST_F(WinHttpTransfer, AnAnswerCutShortIsNoAnswer) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions cut;
  cut.cut_off = true;
  ASSERT_TRUE(service.QueueAnswer("ext20", "agent=1&serial=4711", cut));
  EXPECT_FALSE(Load(service.Url("ext20")).answered);
}

TEST_F(WinHttpTransfer, NothingListeningGivesNoAnswerAtOnce) {
  const int port = kovalo::testing::FreeLoopbackPort();
  const auto got = Load("http://127.0.0.1:" + std::to_string(port) + "/ext20.php");
  EXPECT_FALSE(got.answered);
  EXPECT_LT(got.took, 5s) << got.log;
}

TEST_F(WinHttpTransfer, ThePortTextReplacesTheAddressesPort) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const int closed = kovalo::testing::FreeLoopbackPort();
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(closed) + "/ext20.php";
  ASSERT_TRUE(service.QueueAnswer("ext20", "over the port text"));
  auto got = Load(elsewhere, {"--port=" + std::to_string(service.Port())});
  ASSERT_TRUE(got.answered) << got.log;
  EXPECT_EQ(got.body, "over the port text");
  // A port text that is no port leaves the address as it is.
  for (const std::string text : {"abc", "0", "70000", "80 "}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Load(elsewhere, {"--port=" + text}).answered);
  }
}

TEST_F(WinHttpTransfer, TheProxyTextCarriesTheRequest) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  // A host nobody can resolve: only the proxy can deliver this.
  const std::string url = "http://kovalo-proxy-test.invalid/ext20.php";
  ASSERT_TRUE(service.QueueAnswer("ext20", "via proxy"));
  for (const std::string& proxy :
       {"127.0.0.1:" + std::to_string(service.Port()), service.BaseUrl()}) {
    SCOPED_TRACE(proxy);
    if (service.QueuedAnswers("ext20") == 0) {
      ASSERT_TRUE(service.QueueAnswer("ext20", "via proxy"));
    }
    const auto got = Load(url, {"--proxy=" + proxy});
    ASSERT_TRUE(got.answered) << got.log;
    EXPECT_EQ(got.body, "via proxy");
  }
  EXPECT_FALSE(Load(url).answered);
}

TEST_F(WinHttpTransfer, AServiceThatGoesSilentEndsAfterTheStallLimit) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions slow;
  slow.delay = 20s;
  ASSERT_TRUE(service.QueueAnswer("ext20", "too late", slow));
  const auto got = Load(service.Url("ext20"), {"--stall-ms=1500"});
  EXPECT_FALSE(got.answered);
  EXPECT_GE(got.took, 1400ms) << got.log;
  EXPECT_LT(got.took, 6s) << got.log;
}

TEST_F(WinHttpTransfer, APeerThatTricklesEndsAtTheLowSpeedLimit) {
  HostilePeer peer("/drip?first=1&piece=1&every_ms=300&bytes=100000");
  ASSERT_TRUE(peer.Running());
  const auto got = Load(peer.Url("/ext20.php"), {"--stall-ms=5000", "--low-speed=1000/3000"});
  EXPECT_FALSE(got.answered);
  EXPECT_GE(got.took, 2900ms) << got.log;
  EXPECT_LT(got.took, 9s) << got.log;
}

TEST_F(WinHttpTransfer, AnAnswerBeyondTheSizeLimitIsDropped) {
  struct Case {
    std::string path;
    bool answered;
  };
  const Case cases[] = {
      {"/sized?bytes=100000", true},            // exactly the limit
      {"/sized?bytes=100001", false},           // announced beyond it
      {"/sized?bytes=100001&length=0", false},  // found beyond it while reading
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostilePeer peer(c.path);
    ASSERT_TRUE(peer.Running());
    const auto got = Load(peer.Url("/x"), {"--max-bytes=100000", "--stall-ms=3000"});
    EXPECT_EQ(got.answered, c.answered) << got.log;
    if (c.answered) {
      EXPECT_EQ(got.body.size(), 100000u);
    }
  }
}

TEST_F(WinHttpTransfer, AnAbortEndsATransferInFlightAtOnce) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions slow;
  slow.delay = 20s;
  ASSERT_TRUE(service.QueueAnswer("ext20", "too late", slow));
  const auto got = Load(service.Url("ext20"), {"--abort-after-ms=500"});
  EXPECT_FALSE(got.answered);
  EXPECT_LT(got.took, 2500ms) << got.log;
}

}  // namespace
