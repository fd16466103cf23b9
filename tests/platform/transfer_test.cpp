/*
 * Sends requests through LoadFromURL to a local PHP server and checks what arrives on both sides:
 * body bytes, headers, accepted statuses, port and proxy overrides, time limits and parallel use.
 * The server is started once for the suite, and its scripts echo or describe the request, so an
 * answer doubles as a record of what was sent. Failures appear here only as an empty optional,
 * without a reason. Transfer limits and proxy variables belong to the whole process, which is why
 * the fixture resets the limits around each test.
 */
#include "platform/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <thread>

#include "tests/platform/local_fixtures.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::LoadFromURL;
using platform_test::PhpServer;

namespace {

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Only the low
// eight bits of each number are kept, and NUL and bytes above 127 occur among them.
std::string RandomBytes(std::size_t size) {
  std::string text(size, '\0');
  std::mt19937 gen(7);
  for (auto& c : text) c = static_cast<char>(gen());
  return text;
}

// Appends 512 bytes, so a 3-byte prefix gives 515. The second round puts byte 0 directly after
// byte 255. The counter is an int because an unsigned char would wrap before reaching 256.
std::string AllBytesTwiceAfter(std::string prefix) {
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) prefix += static_cast<char>(b);
  return prefix;
}

class Transfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The machine's own proxy settings must not route loopback tests.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    server_ = std::make_unique<PhpServer>();
  }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(server_->ready()) << "php -S did not start";
    platform::SetTransferLimits({});
  }
  void TearDown() override { platform::SetTransferLimits({}); }

  // Passes neither port text nor proxy text, so the URL's own port is used.
  static std::optional<std::string> Post(const std::string& path, const std::string& body) {
    return LoadFromURL(server_->Url(path), std::nullopt, std::nullopt, "POST", body);
  }

  static std::unique_ptr<PhpServer> server_;
};
std::unique_ptr<PhpServer> Transfer::server_;

// The explicit length 3 keeps "x\0y" whole; built from the bare literal, the string would end at
// the NUL.
TEST_F(Transfer, BodyArrivesByteForByte) {
  const std::string bodies[] = {
      "a=1&b=2",
      AllBytesTwiceAfter(std::string("x\0y", 3)),
      RandomBytes(3 * 1024 * 1024),
  };
  for (const auto& body : bodies) {
    auto answer = Post("/echo.php", body);
    ASSERT_TRUE(answer) << body.size();
    // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of binary.
    EXPECT_TRUE(*answer == body) << "sizes " << answer->size() << " and " << body.size();
  }
}

// The script answers with the byte count, a space and more text; only the count is checked, here
// 41943040.
TEST_F(Transfer, LargeBodyIsSentWhole) {
  const std::string body = RandomBytes(40 * 1024 * 1024);
  auto answer = Post("/digest.php", body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->substr(0, answer->find(' ')), std::to_string(body.size()));
}

// The script prints each decoded value in hex: "%C3%A4+x" becomes c3 a4 20 78, with the plus
// turned into a blank, and "%00%FF" keeps its NUL.
TEST_F(Transfer, ServiceReadsTheBodyAsFormFields) {
  auto answer = Post("/form.php", "a=1&b=%C3%A4+x&c=%00%FF&empty=");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "a=31\nb=c3a42078\nc=00ff\nempty=\n");
}

TEST_F(Transfer, HeadersAndMethod) {
  // Big enough that curl would ask "Expect: 100-continue" unless told not to.
  auto answer = Post("/request.php", std::string(2 * 1024 * 1024, 'x'));
  ASSERT_TRUE(answer);
  // One line each for method, content type, the Expect header, host and path; the dash means that
  // no Expect was sent.
  EXPECT_EQ(*answer, "POST\napplication/x-www-form-urlencoded\n-\n127.0.0.1:" +
                         std::to_string(server_->port()) + "\n/request.php\n");

  auto put = LoadFromURL(server_->Url("/request.php"), std::nullopt, std::nullopt, "PUT", "x=1");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->substr(0, 4), "PUT\n");
}

// 299 is the upper edge of the success range and has no standard meaning, so a list of known codes
// would not be enough.
TEST_F(Transfer, AnswerArrivesWithEverySuccessStatus) {
  const std::string expected = AllBytesTwiceAfter(std::string("a\0b", 3));
  for (int status : {200, 201, 203, 299}) {
    auto answer = Post("/bytes.php?status=" + std::to_string(status), "");
    ASSERT_TRUE(answer) << status;
    EXPECT_TRUE(*answer == expected) << status;
  }
}

// The optional must hold an empty string; an empty optional would mean the transfer failed.
TEST_F(Transfer, EmptyAnswerIsAnAnswer) {
  EXPECT_EQ(Post("/echo.php", ""), std::string());
}

// The first two rows prove the replacement in both directions: a dead port in the URL is rescued
// by the real one, and a real one is lost to the dead one. The other texts are not numbers from 1
// to 65535 and must be ignored. " 1" catches a parser that skips blanks, and the twenty nines one
// that overflows, since they exceed 64 bits.
TEST_F(Transfer, PortTextReplacesTheUrlsPortOnlyWhenItIsAPortNumber) {
  const std::string real = std::to_string(server_->port());
  const int unused = platform_test::FreeLoopbackPort();
  struct Case {
    std::string url_port;
    std::optional<std::string> port_text;
    bool answers;
  };
  const Case cases[] = {
      {std::to_string(unused), real, true},
      {real, std::to_string(unused), false},
      {real, std::nullopt, true},
      {real, "", true},
      {real, "abc", true},
      {real, "0", true},
      {real, "65536", true},
      {real, "-1", true},
      {real, " 1", true},
      {real, "99999999999999999999", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port_text.value_or("(none)") + " with URL port " + c.url_port);
    auto answer = LoadFromURL("http://127.0.0.1:" + c.url_port + "/echo.php", c.port_text,
                              std::nullopt, "POST", "ping");
    EXPECT_EQ(answer.has_value(), c.answers);
    if (answer) {
      EXPECT_EQ(*answer, "ping");
    }
  }
}

// The PHP server plays the proxy. A name under .invalid never resolves, so an answer can only have
// come through it, and the host line shows the name that was asked for.
TEST_F(Transfer, ProxyTextOrEnvironment) {
  const std::string proxy = "127.0.0.1:" + std::to_string(server_->port());
  const std::string url = "http://kovalo.invalid/request.php";

  auto via_text = LoadFromURL(url, std::nullopt, proxy, "POST", "x");
  ASSERT_TRUE(via_text);
  EXPECT_NE(via_text->find("\nkovalo.invalid\n"), std::string::npos) << *via_text;

  ::setenv("http_proxy", ("http://" + proxy).c_str(), 1);
  auto via_env = LoadFromURL(url, std::nullopt, std::nullopt, "POST", "x");
  auto via_empty_text = LoadFromURL(url, std::nullopt, std::string(), "POST", "x");
  ::unsetenv("http_proxy");
  // Checked after unsetenv, because a failing ASSERT returns at once and would leave the variable
  // set for later tests.
  ASSERT_TRUE(via_env);
  EXPECT_NE(via_env->find("\nkovalo.invalid\n"), std::string::npos);
  EXPECT_TRUE(via_empty_text) << "an empty proxy text counts as none";
}

TEST_F(Transfer, LoopbackIsReachedDirectlyDespiteTheEnvironmentsProxy) {
  // A proxy nobody answers at: whatever goes through it gets no answer.
  const std::string dead = "127.0.0.1:" + std::to_string(platform_test::FreeLoopbackPort());
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"})
    ::setenv(name, ("http://" + dead).c_str(), 1);
  const std::string port = std::to_string(server_->port());

  // A plain-http request for this computer, key and all, would otherwise
  // travel to the proxy in clear.
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto answer = LoadFromURL("http://" + host + ":" + port + "/request.php", std::nullopt,
                              std::nullopt, "POST", "x");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("\n" + host + ":" + port + "\n"), std::string::npos) << *answer;
  }
  // Other hosts still take the environment's proxy, and a proxy text is
  // used as given.
  auto elsewhere =
      LoadFromURL("http://kovalo.invalid/request.php", std::nullopt, std::nullopt, "POST", "x");
  // The URL names the dead port and the proxy text the live server, so an answer proves that a
  // proxy text is honoured even for a loopback target.
  auto via_text = LoadFromURL("http://" + dead + "/request.php", std::nullopt, "127.0.0.1:" + port,
                              "POST", "x");
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) ::unsetenv(name);
  EXPECT_FALSE(elsewhere);
  ASSERT_TRUE(via_text);
  EXPECT_NE(via_text->find("\n" + dead + "\n"), std::string::npos) << *via_text;
}

// A refused connection has to end at once and not wait for a time limit.
TEST_F(Transfer, NoAnswerWhenNobodyListens) {
  const int unused = platform_test::FreeLoopbackPort();
  auto start = Clock::now();
  EXPECT_EQ(LoadFromURL("http://127.0.0.1:" + std::to_string(unused) + "/", std::nullopt,
                        std::nullopt, "POST", "x"),
            std::nullopt);
  EXPECT_LT(Clock::now() - start, 2s);
}

// curl itself can handle ftp and file URLs, so these rows need the schemes to be restricted. In
// the last one the length 12 counts 9 characters, the NUL and "/x"; cut at the NUL, the URL would
// be a working /echo.php and give an answer.
TEST_F(Transfer, NoAnswerForUnusableAddresses) {
  platform::SetTransferLimits({2s, 2s});
  const std::string urls[] = {
      "http://kovalo.invalid/",
      "ftp://127.0.0.1:" + std::to_string(server_->port()) + "/",
      "file:///etc/passwd",
      server_->Url(std::string("/echo.php\0/x", 12)),
  };
  for (const auto& url : urls)
    EXPECT_EQ(LoadFromURL(url, std::nullopt, std::nullopt, "POST", "x"), std::nullopt) << url;
}

// Stalls once before the first byte and once after "partial"; the part already received must be
// dropped. The bounds leave 50 ms of timer slack below the limit and stay far under the 5 s pause
// of the script.
TEST_F(Transfer, StalledServerEndsWithinTheStallLimit) {
  platform::SetTransferLimits({2s, 400ms});
  EXPECT_EQ(platform::CurrentTransferLimits().stall, 400ms);
  for (const char* path : {"/slow.php?ms=5000", "/slow.php?ms=5000&first=partial"}) {
    auto start = Clock::now();
    auto answer = Post(path, "x");
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << "[ figures  ] stall limit 400 ms, " << path << " ended after " << took.count()
              << " ms\n";
    EXPECT_EQ(answer, std::nullopt) << path;
    EXPECT_GE(took, 350ms) << path;
    EXPECT_LT(took, 1500ms) << path;
  }
}

// The 400 ms gap lies inside the 1 s limit, so both halves must arrive joined.
TEST_F(Transfer, PauseShorterThanTheStallLimitIsNoStall) {
  platform::SetTransferLimits({2s, 1s});
  EXPECT_EQ(Post("/slow.php?ms=400&first=early-", "x"), "early-late");
}

// Each body names its thread and call, so an answer delivered to the wrong thread would not match.
// Each thread writes only its own element of good, which needs no lock, and the totals are read
// after all joins.
TEST_F(Transfer, SeveralThreadsTransferAtOnce) {
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::string body = "thread " + std::to_string(t) + " call " + std::to_string(i);
        if (Post("/echo.php", body) == body) ++good[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int g : good) EXPECT_EQ(g, 10);
}

}  // namespace
