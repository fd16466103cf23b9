// The WinHTTP transfer under Wine against real peers: the PHP reference
// service and the misbehaving peer, through the same probe for every case.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/transfer.h"
#include "tests/platform/fixtures/test_pki.h"
#include "tests/platform/local_fixtures.h"
#include "tests/support/free_port.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/reference_service.h"
#include "tests/support/silent_listener.h"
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
using platform::NoAnswer;
using namespace std::chrono_literals;

struct Outcome {
  bool answered = false;
  std::string body;
  std::chrono::milliseconds took{0};
  NoAnswer reason = NoAnswer::kOther;
  int status = 0;
  std::string log;
  int turns = 0;        // transfers the probe made
  int answers = 0;      // of them with an answer
  int sessions = -1;    // WinHTTP sessions the probe's process opened
  std::string partial;  // what arrived of an answer that did not end cleanly
  // How long the transfer went on after the stop at the end of the run.
  std::optional<std::chrono::milliseconds> after_stop;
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
    std::remove(folder_.File("answer.partial").c_str());
    const auto run = RunWindowsProgram(Probe(), args, {}, 120s);
    Outcome outcome;
    outcome.answered = run.exit_code == 0;
    outcome.log = run.out + run.err;
    if (outcome.answered) outcome.body = kovalo::testing::ReadBytes(folder_.File("answer"));
    outcome.partial = kovalo::testing::ReadBytes(folder_.File("answer.partial"));
    if (const auto stopped = run.out.find("stopped "); stopped != std::string::npos)
      outcome.after_stop = std::chrono::milliseconds(std::atoll(run.out.c_str() + stopped + 8));
    const auto turns = Turns(run.out);
    outcome.turns = static_cast<int>(turns.size());
    for (const auto& turn : turns) outcome.answers += turn.answered ? 1 : 0;
    const auto sessions = run.out.find("sessions ");
    if (sessions != std::string::npos) outcome.sessions = std::atoi(run.out.c_str() + sessions + 9);
    if (!turns.empty()) {
      outcome.took = turns.back().took;
      outcome.reason = turns.back().reason;
      outcome.status = turns.back().status;
    }
    return outcome;
  }

  // The probe's line for each transfer, with its own measure (without
  // Wine's start) and reason: "answer|none BYTES ms T reason R status S".
  static std::vector<Outcome> Turns(const std::string& out) {
    std::vector<Outcome> turns;
    std::istringstream lines(out);
    std::string text;
    while (std::getline(lines, text)) {
      std::istringstream line(text);
      std::string word, bytes, ms_word, reason_word, status_word;
      long long ms = 0;
      int reason = 0;
      Outcome turn;
      if (!(line >> word >> bytes >> ms_word >> ms >> reason_word >> reason >> status_word >>
            turn.status))
        continue;
      turn.answered = word == "answer";
      turn.took = std::chrono::milliseconds(ms);
      turn.reason = static_cast<NoAnswer>(reason);
      turns.push_back(turn);
    }
    return turns;
  }

  // One transfer that meets the stop at the end of the run, with `grace`
  // for an arriving answer, once `ready` says the peer is where the case
  // needs it.
  Outcome LoadStopped(const std::string& url, std::chrono::milliseconds grace,
                      const std::function<bool()>& ready) {
    const std::string stop = folder_.File("stop");
    std::remove(stop.c_str());
    auto running = std::async(std::launch::async, [&] {
      return Load(
          url, {"--stop-when=" + WindowsPath(stop), "--grace-ms=" + std::to_string(grace.count())});
    });
    for (auto end = std::chrono::steady_clock::now() + 60s;
         !ready() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ready()) << "the peer never got there";
    kovalo::testing::WriteBytes(stop, "");
    return running.get();
  }

  TempFolder folder_{"kovalo-winhttp"};
};

// While the object lives, the user's proxy settings in the Wine prefix say:
// take the proxy from the configuration script at `url` (the binary form
// the system keeps them in: no fixed proxy, no exceptions, the script).
class ConfigurationScript {
 public:
  explicit ConfigurationScript(const std::string& url) {
    std::string blob;
    auto add = [&blob](std::uint32_t value) {
      for (int i = 0; i < 4; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    add(0x46);  // the settings' mark
    add(0);     // their version
    add(5);     // direct, unless the script says otherwise
    add(0);     // no fixed proxy
    add(0);     // no exceptions
    add(static_cast<std::uint32_t>(url.size()));
    blob += url;
    std::string hex;
    for (unsigned char c : blob) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    ok_ = RunWindowsProgram("reg", {"add", kKey, "/v", kValue, "/t", "REG_BINARY", "/d", hex, "/f"})
              .exit_code == 0;
  }
  ~ConfigurationScript() { RunWindowsProgram("reg", {"delete", kKey, "/v", kValue, "/f"}); }
  ConfigurationScript(const ConfigurationScript&) = delete;
  ConfigurationScript& operator=(const ConfigurationScript&) = delete;
  bool ok() const { return ok_; }

 private:
  static constexpr const char* kKey =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
  static constexpr const char* kValue = "DefaultConnectionSettings";
  bool ok_ = false;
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

TEST_F(WinHttpTransfer, OnlyAStatusOf200To299BringsAnAnswer) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  struct Case {
    int status;
    bool answered;
  };
  // A hoster's redirect, a missing page, a broken gateway, a proxy's
  // refusal: their pages are no answer of the service.
  const Case cases[] = {{200, true},  {201, true},  {299, true}, {302, false},
                        {404, false}, {500, false}, {502, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    QueuedAnswerOptions options;
    options.status = c.status;
    ASSERT_TRUE(service.QueueAnswer("ext20", "fehler=seite", options));
    const auto got = Load(service.Url("ext20"));
    EXPECT_EQ(got.answered, c.answered) << got.log;
    EXPECT_EQ(got.status, c.status) << got.log;
    if (c.answered) {
      EXPECT_EQ(got.body, "fehler=seite");
    } else {
      EXPECT_EQ(got.reason, NoAnswer::kHttpStatus) << got.log;
    }
  }
  // An empty answer is an answer.
  ASSERT_TRUE(service.QueueAnswer("ext20", ""));
  const auto empty = Load(service.Url("ext20"));
  ASSERT_TRUE(empty.answered) << empty.log;
  EXPECT_EQ(empty.body, "");
}

TEST_F(WinHttpTransfer, AnAnswerCutShortIsNoAnswer) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions cut;
  cut.cut_off = true;
  ASSERT_TRUE(service.QueueAnswer("ext20", "agent=1&serial=4711", cut));
  const auto got = Load(service.Url("ext20"));
  EXPECT_FALSE(got.answered);
  EXPECT_EQ(got.reason, NoAnswer::kOther) << got.log;
}

// An answer that breaks off is no answer, but what came of it is handed
// over: the service may already count it as delivered.
TEST_F(WinHttpTransfer, AnAnswerThatBreaksOffHandsOverWhatCame) {
  struct Case {
    std::string path;
    bool answered;
    std::size_t bytes;  // of the answer, or of what came of it
  };
  const Case cases[] = {
      {"/sized?bytes=300&announce=500", false, 300},
      {"/sized?bytes=200000&announce=300000", false, 200000},  // over many reads
      {"/sized?bytes=300", true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostilePeer peer(c.path);
    ASSERT_TRUE(peer.Running());
    const auto got = Load(peer.Url("/ext20.php"), {}, "x");
    EXPECT_EQ(got.answered, c.answered) << got.log;
    if (!c.answered) {
      EXPECT_NE(got.reason, NoAnswer::kNone) << got.log;
    }
    // Compared by size and letter: a failure need not print them all.
    const std::string& came = c.answered ? got.body : got.partial;
    EXPECT_EQ(came.size(), c.bytes) << got.log;
    EXPECT_EQ(came.find_first_not_of('y'), std::string::npos);
    if (c.answered) {
      EXPECT_EQ(got.partial, "");
    }
  }
}

// The stop at the end of the run lets an answer that is arriving finish
// within its grace, ends one that does not finish by then with what came,
// and ends at once a request whose answer has not begun.
TEST_F(WinHttpTransfer, AtTheEndAnArrivingAnswerMayFinishAndNothingElseWaits) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions slow;
  slow.delay = 20s;
  ASSERT_TRUE(service.QueueAnswer("ext20", "too late", slow));
  // The drips are stopped once their third piece is out: the first has
  // surely arrived by then.
  HostilePeer finishing("/drip?bytes=60&piece=10&every_ms=500");
  HostilePeer endless("/drip?bytes=1000&piece=1&every_ms=400");
  ASSERT_TRUE(finishing.Running() && endless.Running());

  const auto finished =
      LoadStopped(finishing.Url("/ext20.php"), 5s, [&] { return finishing.DrippedSoFar() >= 30; });
  EXPECT_TRUE(finished.answered) << finished.log;
  EXPECT_EQ(finished.body, std::string(60, 'z'));

  const auto cut =
      LoadStopped(endless.Url("/ext20.php"), 3s, [&] { return endless.DrippedSoFar() >= 3; });
  EXPECT_FALSE(cut.answered);
  EXPECT_EQ(cut.reason, NoAnswer::kAborted) << cut.log;
  ASSERT_TRUE(cut.after_stop.has_value()) << cut.log;
  EXPECT_GE(*cut.after_stop, 2800ms) << "it had its grace\n" << cut.log;
  EXPECT_LT(*cut.after_stop, 6s) << "and no more\n" << cut.log;
  EXPECT_GE(cut.partial.size(), 3u) << cut.log;
  EXPECT_EQ(cut.partial.find_first_not_of('z'), std::string::npos);

  const auto thought =
      LoadStopped(service.Url("ext20"), 5s, [&] { return service.Requests("ext20").size() == 1; });
  EXPECT_FALSE(thought.answered);
  EXPECT_EQ(thought.reason, NoAnswer::kAborted) << thought.log;
  ASSERT_TRUE(thought.after_stop.has_value()) << thought.log;
  EXPECT_LT(*thought.after_stop, 1500ms) << "no answer on its way: ends at once\n" << thought.log;
  EXPECT_EQ(thought.partial, "");
}

TEST_F(WinHttpTransfer, NothingListeningGivesNoAnswerAtOnce) {
  const int port = kovalo::testing::FreeLoopbackPort();
  const auto got = Load("http://127.0.0.1:" + std::to_string(port) + "/ext20.php");
  EXPECT_FALSE(got.answered);
  EXPECT_EQ(got.reason, NoAnswer::kConnectionRefused) << got.log;
  EXPECT_LT(got.took, 5s) << got.log;
}

TEST_F(WinHttpTransfer, AHostUnderInvalidIsNotResolved) {
  const auto got = Load("http://kovalo-test.invalid/ext20.php");
  EXPECT_FALSE(got.answered);
  EXPECT_EQ(got.reason, NoAnswer::kNameNotResolved) << got.log;
}

TEST_F(WinHttpTransfer, AHandshakeThatNeverEndsStopsAtTheConnectLimit) {
  kovalo::testing::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const auto got = Load("https://127.0.0.1:" + std::to_string(silent.port()) + "/key20.php",
                        {"--connect-ms=1500"});
  EXPECT_FALSE(got.answered);
  EXPECT_EQ(got.reason, NoAnswer::kConnectTimeout) << got.log;
  EXPECT_GE(got.took, 1400ms) << got.log;
  EXPECT_LT(got.took, 6s) << got.log;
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
  const auto direct = Load(url);
  EXPECT_FALSE(direct.answered);
  EXPECT_EQ(direct.reason, NoAnswer::kNameNotResolved) << direct.log;
}

// A proxy that wants Basic credentials gets those of the configured proxy
// address, once; without them, or with wrong ones, its 407 is the reason.
TEST_F(WinHttpTransfer, AProxyThatAsksForCredentialsGetsThoseOfTheProxyAddress) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const int port = kovalo::testing::FreeLoopbackPort();
  platform_test::Child proxy({"python3", platform_test::FixturesDir() + "/auth_proxy.py",
                              std::to_string(port), "kovalo:g:h@x",
                              std::to_string(service.Port())});
  ASSERT_TRUE(proxy.started() && platform_test::WaitForPort(port));
  const std::string at = "127.0.0.1:" + std::to_string(port);
  const std::string url = "http://kovalo-proxy-test.invalid/ext20.php";
  struct Case {
    std::string proxy;
    bool answered;
  };
  const Case cases[] = {
      {"http://kovalo:g%3Ah%40x@" + at, true},  // user and password as an address holds them
      {"kovalo:g%3Ah%40x@" + at + "/", true},
      {at, false},
      {"http://kovalo:falsch@" + at, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    if (service.QueuedAnswers("ext20") == 0) {
      ASSERT_TRUE(service.QueueAnswer("ext20", "via proxy"));
    }
    const auto got = Load(url, {"--proxy=" + c.proxy}, "obj=4711");
    EXPECT_EQ(got.answered, c.answered) << got.log;
    if (c.answered) {
      EXPECT_EQ(got.body, "via proxy");
    } else {
      EXPECT_EQ(got.reason, NoAnswer::kProxyRefused) << got.log;
      EXPECT_EQ(got.status, 407) << got.log;
    }
  }
  // Every answer that came went through the proxy, with its body.
  for (const auto& request : service.Requests("ext20")) EXPECT_EQ(request.raw, "obj=4711");
}

TEST_F(WinHttpTransfer, AServiceThatGoesSilentEndsAfterTheStallLimit) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  QueuedAnswerOptions slow;
  slow.delay = 20s;
  ASSERT_TRUE(service.QueueAnswer("ext20", "too late", slow));
  const auto got = Load(service.Url("ext20"), {"--stall-ms=1500"});
  EXPECT_FALSE(got.answered);
  EXPECT_EQ(got.reason, NoAnswer::kStalled) << got.log;
  EXPECT_GE(got.took, 1400ms) << got.log;
  EXPECT_LT(got.took, 6s) << got.log;
}

TEST_F(WinHttpTransfer, APeerThatTricklesEndsAtTheLowSpeedLimit) {
  HostilePeer peer("/drip?first=1&piece=1&every_ms=300&bytes=100000");
  ASSERT_TRUE(peer.Running());
  const auto got = Load(peer.Url("/ext20.php"), {"--stall-ms=5000", "--low-speed=1000/3000"});
  EXPECT_FALSE(got.answered);
  EXPECT_EQ(got.reason, NoAnswer::kStalled) << got.log;
  EXPECT_GE(got.took, 2900ms) << got.log;
  EXPECT_LT(got.took, 9s) << got.log;
}

TEST_F(WinHttpTransfer, AnAnswerBeyondTheSizeLimitIsDropped) {
  struct Case {
    std::string path;
    std::string limit;  // the process-wide limit, or the call's own below it
    bool answered;
  };
  const Case cases[] = {
      {"/sized?bytes=100000", "--max-bytes=100000", true},            // exactly the limit
      {"/sized?bytes=100001", "--max-bytes=100000", false},           // announced beyond it
      {"/sized?bytes=100001&length=0", "--max-bytes=100000", false},  // found beyond it
      {"/sized?bytes=100000", "--call-max=100000", true},
      {"/sized?bytes=100001", "--call-max=100000", false},
      {"/sized?bytes=100001&length=0", "--call-max=100000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.limit);
    HostilePeer peer(c.path);
    ASSERT_TRUE(peer.Running());
    const auto got = Load(peer.Url("/x"), {c.limit, "--stall-ms=3000"});
    EXPECT_EQ(got.answered, c.answered) << got.log;
    if (c.answered) {
      EXPECT_EQ(got.body.size(), 100000u);
    } else {
      EXPECT_EQ(got.reason, NoAnswer::kAnswerTooLarge) << got.log;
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
  EXPECT_EQ(got.reason, NoAnswer::kAborted) << got.log;
  EXPECT_LT(got.took, 2500ms) << got.log;
}

// Wine pools connections across sessions by itself, so what the process
// costs the service shows only on Windows; what the code does shows here:
// one session for every transfer of the run, with or without a proxy.
TEST_F(WinHttpTransfer, OneSessionCarriesEveryTransferOfTheProcess) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const std::vector<std::string> ways[] = {
      {"--times=5"},
      {"--times=5", "--proxy=127.0.0.1:" + std::to_string(service.Port())},
  };
  for (const auto& options : ways) {
    SCOPED_TRACE(options.back());
    const auto got = Load(service.Url("ext20"), options);
    EXPECT_EQ(got.turns, 5) << got.log;
    EXPECT_EQ(got.answers, 5) << got.log;
    EXPECT_EQ(got.sessions, 1) << got.log;
  }
}

// A kept connection that the service closes just as the next request
// arrives (it reads the second request of every connection and closes it
// without a word) costs no exchange: that request goes again on a new
// connection. Wine's own pool may keep more connections than the code asks
// for, so the peer's count says only that the drops happened.
TEST_F(WinHttpTransfer, ARequestMetByACloseOnAKeptConnectionGoesAgain) {
  const int port = kovalo::testing::FreeLoopbackPort();
  const std::string peer_log = folder_.File("peer.log");
  platform_test::Child peer({"python3", platform_test::FixturesDir() + "/keepalive_server.py",
                             std::to_string(port), "-", "-", "drop=2"},
                            {}, peer_log);
  ASSERT_TRUE(peer.started() && platform_test::WaitForPort(port));
  const auto got = Load("http://127.0.0.1:" + std::to_string(port) + "/x", {"--times=3"}, "a=1");
  EXPECT_EQ(got.turns, 3) << got.log;
  EXPECT_EQ(got.answers, 3) << got.log << kovalo::testing::ReadBytes(peer_log);
  EXPECT_EQ(got.body, "keep:a=1");
  EXPECT_EQ(got.sessions, 1) << got.log;
  // Three answered requests, and at least one more that a close met.
  const std::string seen = kovalo::testing::ReadBytes(peer_log);
  std::size_t requests = 0;
  for (std::size_t at = seen.find("request "); at != std::string::npos;
       at = seen.find("request ", at + 1))
    ++requests;
  EXPECT_GT(requests, 3u) << "no request met a close\n" << seen;
}

// A proxy that wants credentials refuses the first request of the run, not
// every one: its scheme, once learned, goes with the later requests at once.
TEST_F(WinHttpTransfer, AnAuthenticatingProxyRefusesOnlyTheFirstRequestOfTheRun) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const int port = kovalo::testing::FreeLoopbackPort();
  const std::string proxy_log = folder_.File("proxy.log");
  platform_test::Child proxy(
      {"python3", platform_test::FixturesDir() + "/auth_proxy.py", std::to_string(port),
       "kovalo:s3cret", std::to_string(service.Port())},
      {}, proxy_log);
  ASSERT_TRUE(proxy.started() && platform_test::WaitForPort(port));
  const std::string url = "http://kovalo-proxy-test.invalid/ext20.php";
  const std::string with_credentials =
      "--proxy=http://kovalo:s3cret@127.0.0.1:" + std::to_string(port);
  auto refusals = [&] {
    const std::string log = kovalo::testing::ReadBytes(proxy_log);
    return std::count(log.begin(), log.end(), '\n');
  };
  // What the first exchange of a run costs (Wine's WinHTTP answers the
  // challenge in two steps), then a run of four.
  const auto first = Load(url, {"--times=1", with_credentials}, "obj=4711");
  EXPECT_EQ(first.answers, 1) << first.log;
  const auto first_refusals = refusals();
  EXPECT_GE(first_refusals, 1);
  const auto got = Load(url, {"--times=4", with_credentials}, "obj=4711");
  EXPECT_EQ(got.answers, 4) << got.log;
  EXPECT_EQ(refusals(), 2 * first_refusals) << kovalo::testing::ReadBytes(proxy_log);
  for (const auto& request : service.Requests("ext20")) EXPECT_EQ(request.raw, "obj=4711");
}

// Certificates are checked against Wine's store, which does not hold the
// test CA: every one of them is untrusted, whatever else is wrong with it
// (the chain is named first, as on the other backends).
class WinHttpCertificates : public WinHttpTransfer {
 protected:
  static void SetUpTestSuite() { pki_ = std::make_unique<platform_test::Pki>(); }
  static void TearDownTestSuite() { pki_.reset(); }
  void SetUp() override {
    WinHttpTransfer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(pki_->ok()) << "openssl could not make the test PKI";
  }
  static std::unique_ptr<platform_test::Pki> pki_;
};
std::unique_ptr<platform_test::Pki> WinHttpCertificates::pki_;

TEST_F(WinHttpCertificates, ACertificateWithoutATrustedChainBringsNoAnswer) {
  bool named = true;
  for (const char* server : {"good", "rogue_server", "wrong_host", "expired", "not_yet_valid"}) {
    SCOPED_TRACE(server);
    platform_test::TlsServer tls(*pki_, server);
    ASSERT_TRUE(tls.ready());
    const auto got = Load(tls.Url(), {}, "a=1");
    EXPECT_FALSE(got.answered) << got.log;
    if (got.reason == NoAnswer::kOther) {
      named = false;
    } else {
      EXPECT_EQ(got.reason, NoAnswer::kCertificateUntrusted) << got.log;
    }
  }
  // Wine 8's WinHTTP checks the certificate but reports every fault as a
  // channel error (ERROR_WINHTTP_SECURE_CHANNEL_ERROR, no secure-failure
  // flags), which names no reason; Windows names it.
  if (!named) GTEST_SKIP() << "this WinHTTP does not say what is wrong with a certificate";
}

// Without a proxy text the system's settings apply, here a configuration
// script: the proxy it names carries the request, one that cannot be
// reached is the reason for no answer, and loopback never goes through it.
// (That a process asks again after a failure cannot be seen here: Wine
// keeps a script it has fetched for the rest of the process, whatever the
// flags say.)
TEST_F(WinHttpTransfer, TheProxyAConfigurationScriptNamesCarriesTheRequest) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  const int pac_port = kovalo::testing::FreeLoopbackPort();
  const int dead = kovalo::testing::FreeLoopbackPort();
  const std::string pac_log = folder_.File("pac.log");
  platform_test::Child pac({"python3", std::string(KOVALO_SOURCE_DIR) + "/tests/wine/pac_server.py",
                            std::to_string(pac_port), "127.0.0.1:" + std::to_string(dead),
                            "127.0.0.1:" + std::to_string(service.Port())},
                           {}, pac_log);
  ASSERT_TRUE(pac.started() && platform_test::WaitForPort(pac_port));
  ConfigurationScript script("http://127.0.0.1:" + std::to_string(pac_port) + "/proxy.pac");
  ASSERT_TRUE(script.ok());
  const std::string url = "http://kovalo-pac-test.invalid/ext20.php";

  const auto refused = Load(url);
  EXPECT_FALSE(refused.answered);
  EXPECT_EQ(refused.reason, NoAnswer::kProxyRefused) << refused.log;

  ASSERT_TRUE(service.QueueAnswer("ext20", "via script"));
  const auto carried = Load(url);
  ASSERT_TRUE(carried.answered) << carried.log;
  EXPECT_EQ(carried.body, "via script");
  EXPECT_EQ(kovalo::testing::ReadBytes(pac_log), "pac 1\npac 2\n");

  ASSERT_TRUE(service.QueueAnswer("ext20", "direct"));
  const auto direct = Load(service.Url("ext20"));
  ASSERT_TRUE(direct.answered) << direct.log;
  EXPECT_EQ(direct.body, "direct");
  EXPECT_EQ(kovalo::testing::ReadBytes(pac_log), "pac 1\npac 2\n") << "loopback asked the script";
}

// A script that never comes holds a transfer for half its connect limit,
// not more: then it goes the way the settings give without the script
// (here none: straight on, where a name only a proxy knows is not found),
// within the connect limit. An abort ends the wait for it.
TEST_F(WinHttpTransfer, WaitingForTheConfigurationScriptCountsAgainstTheConnectLimit) {
  kovalo::testing::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  ConfigurationScript script("http://127.0.0.1:" + std::to_string(silent.port()) + "/proxy.pac");
  ASSERT_TRUE(script.ok());
  const std::string url = "http://kovalo-pac-test.invalid/ext20.php";
  const auto limited = Load(url, {"--connect-ms=1500"});
  EXPECT_FALSE(limited.answered);
  EXPECT_EQ(limited.reason, NoAnswer::kNameNotResolved) << limited.log;
  EXPECT_GE(limited.took, 700ms) << limited.log;
  EXPECT_LT(limited.took, 6s) << limited.log;
  const auto aborted = Load(url, {"--abort-after-ms=500"});
  EXPECT_FALSE(aborted.answered);
  EXPECT_EQ(aborted.reason, NoAnswer::kAborted) << aborted.log;
  EXPECT_LT(aborted.took, 2500ms) << aborted.log;
}

// Whatever the script server does, transfers go on: one that never answers
// or answers only after the connect limit leaves them to go straight on
// (the first after waiting half its connect limit, the later ones at once
// while the lookup runs on in the background); one that answers names the
// way. Three transfers in one process each.
TEST_F(WinHttpTransfer, NoConfigurationScriptServerStopsTheTransfers) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  kovalo::testing::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string through_service = "127.0.0.1:" + std::to_string(service.Port());
  // "127.1" is this computer, but not written the way that is always
  // reached directly: it goes the way the settings give.
  const std::string direct = "http://127.1:" + std::to_string(service.Port()) + "/ext20.php";
  const std::string proxy_only = "http://kovalo-pac-test.invalid/ext20.php";
  struct Case {
    const char* what;
    std::vector<std::string> server;  // pac_server.py's arguments after the port; empty: silent
    std::string url;
    bool first_waits;  // the first transfer waits half its connect limit for the script
  };
  const Case cases[] = {
      {"never answers", {}, direct, true},
      {"answers after the connect limit", {"delay=5000", "DIRECT"}, direct, true},
      {"answers quickly with DIRECT", {"DIRECT"}, direct, false},
      {"answers with a proxy", {through_service}, proxy_only, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<platform_test::Child> pac;
    int port = silent.port();
    if (!c.server.empty()) {
      port = kovalo::testing::FreeLoopbackPort();
      std::vector<std::string> argv = {"python3",
                                       std::string(KOVALO_SOURCE_DIR) + "/tests/wine/pac_server.py",
                                       std::to_string(port)};
      argv.insert(argv.end(), c.server.begin(), c.server.end());
      pac = std::make_unique<platform_test::Child>(argv);
      ASSERT_TRUE(pac->started() && platform_test::WaitForPort(port));
    }
    ConfigurationScript script("http://127.0.0.1:" + std::to_string(port) + "/proxy.pac");
    ASSERT_TRUE(script.ok());
    const auto got = Load(c.url, {"--times=3", "--connect-ms=3000"});
    const auto turns = Turns(got.log.substr(0, got.log.find("sessions ")));
    ASSERT_EQ(turns.size(), 3u) << got.log;
    for (std::size_t i = 0; i < turns.size(); ++i) {
      SCOPED_TRACE(i + 1);
      EXPECT_TRUE(turns[i].answered) << got.log;
      EXPECT_LT(turns[i].took, 3s) << got.log;
    }
    if (c.first_waits) {
      EXPECT_GE(turns[0].took, 1400ms) << got.log;
      EXPECT_LT(turns[1].took, 1400ms) << "the later ones wait no more\n" << got.log;
    }
  }
}

}  // namespace
