// Kept connections: a thread's transfers share one connection to a service
// that keeps it open, resume the TLS session when the service closed it,
// and never lose an exchange to a connection that died while it lay idle.
// The peer (fixtures/keepalive_server.py) counts what the client cost it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/transfer.h"
#include "tests/platform/fixtures/test_pki.h"
#include "tests/platform/local_fixtures.h"

using namespace std::chrono_literals;
using platform_test::Child;
using platform_test::Pki;
using platform_test::TempDir;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines of a child's output that begin with `prefix`.
int CountLines(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) ++count;
  return count;
}

// Waits (up to a limit a busy machine meets) until `done` holds for the
// output at `path`.
bool WaitForOutput(const std::string& path, const std::function<bool(const std::string&)>& done) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
    if (done(ReadAll(path))) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done(ReadAll(path));
}

class KeepAliveServer {
 public:
  // `pki` nothing: plain HTTP.
  KeepAliveServer(const Pki* pki, std::vector<std::string> options = {})
      : port_(platform_test::FreeLoopbackPort()), secure_(pki != nullptr) {
    std::vector<std::string> argv = {
        "python3", platform_test::FixturesDir() + "/keepalive_server.py", std::to_string(port_),
        pki ? pki->File("good.pem") : "-", pki ? pki->File("good.key") : "-"};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = std::make_unique<Child>(argv, std::vector<std::string>{}, log_ / "log");
    ready_ = child_->started() && WaitForOutput(log_ / "log", [](const std::string& out) {
               return CountLines(out, "listening") == 1;
             });
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string Url() const {
    return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/x";
  }
  std::string Log() const { return ReadAll(log_ / "log"); }
  int Count(const std::string& prefix) const { return CountLines(Log(), prefix); }
  bool WaitFor(const std::string& prefix, int count) const {
    return WaitForOutput(log_ / "log",
                         [&](const std::string& out) { return CountLines(out, prefix) >= count; });
  }

 private:
  TempDir log_;
  int port_;
  bool secure_;
  std::unique_ptr<Child> child_;
  bool ready_ = false;
};

class TransferReuse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    pki_ = std::make_unique<Pki>();
    ::setenv("CURL_CA_BUNDLE", pki_->File("ca.pem").c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("CURL_CA_BUNDLE");
    pki_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(pki_->ok()) << "openssl could not make the test PKI";
    platform::SetTransferLimits({});
  }

  static std::optional<std::string> Post(const std::string& url, const std::string& body) {
    return platform::LoadFromURL(url, std::nullopt, std::nullopt, "POST", body);
  }

  static std::unique_ptr<Pki> pki_;
};
std::unique_ptr<Pki> TransferReuse::pki_;

TEST_F(TransferReuse, ManyRequestsOfAThreadShareOneConnectionAndOneHandshake) {
  for (const bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "https" : "http");
    KeepAliveServer server(secure ? pki_.get() : nullptr);
    ASSERT_TRUE(server.ready()) << server.Log();
    // In a thread of its own, as the agent's timer thread: what an earlier
    // test of this program left in the main thread's handle plays no part.
    std::thread([&] {
      for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Post(server.Url(), "n=" + std::to_string(i)), "keep:n=" + std::to_string(i));
    }).join();
    EXPECT_EQ(server.Count("request "), 6) << server.Log();
    EXPECT_EQ(server.Count("connect "), 1) << server.Log();
    EXPECT_EQ(server.Count(secure ? "connect 1 full" : "connect 1 plain"), 1) << server.Log();
  }
}

// The service closes every connection idle for 300 ms, and the client waits
// until it has: each request then finds its kept connection gone, and the
// next one resumes the TLS session instead of a full handshake.
TEST_F(TransferReuse, AConnectionClosedWhileIdleCostsNoExchangeAndTheSessionResumes) {
  KeepAliveServer server(pki_.get(), {"idle_ms=300"});
  ASSERT_TRUE(server.ready()) << server.Log();
  std::thread([&] {
    for (int i = 1; i <= 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Post(server.Url(), "n=1"), "keep:n=1") << server.Log();
      ASSERT_TRUE(server.WaitFor("closed ", i)) << server.Log();
    }
  }).join();
  EXPECT_EQ(server.Count("connect "), 4) << server.Log();
  EXPECT_EQ(server.Count("connect 1 full"), 1) << server.Log();
  EXPECT_EQ(CountLines(server.Log(), "connect ") - 1, 3);
  EXPECT_EQ(server.Count("connect 2 resumed") + server.Count("connect 3 resumed") +
                server.Count("connect 4 resumed"),
            3)
      << "every later connection resumes the session\n"
      << server.Log();
}

// The close crosses the request: the service reads the second request of
// every connection and closes it without a word. That request goes again,
// on a new connection, and the exchange answers.
TEST_F(TransferReuse, ARequestMetByACloseOnAKeptConnectionGoesAgainOnANewOne) {
  for (const bool secure : {true, false}) {
    SCOPED_TRACE(secure ? "https" : "http");
    KeepAliveServer server(secure ? pki_.get() : nullptr, {"drop=2"});
    ASSERT_TRUE(server.ready()) << server.Log();
    std::thread([&] {
      EXPECT_EQ(Post(server.Url(), "a=1"), "keep:a=1");
      EXPECT_EQ(Post(server.Url(), "a=2"), "keep:a=2") << server.Log();
      EXPECT_EQ(Post(server.Url(), "a=3"), "keep:a=3") << server.Log();
    }).join();
    // Each connection dropped its second request, which its successor then
    // answered first.
    EXPECT_EQ(server.Count("connect "), 3) << server.Log();
    EXPECT_EQ(server.Count("request "), 5) << server.Log();
  }
}

// Each thread keeps its own connection, but a later thread resumes the
// session an earlier one made (names and sessions are shared).
TEST_F(TransferReuse, AnotherThreadResumesTheSession) {
  KeepAliveServer server(pki_.get());
  ASSERT_TRUE(server.ready()) << server.Log();
  std::thread([&] { EXPECT_EQ(Post(server.Url(), "t=1"), "keep:t=1"); }).join();
  std::thread([&] { EXPECT_EQ(Post(server.Url(), "t=2"), "keep:t=2"); }).join();
  EXPECT_EQ(server.Count("connect 1 full"), 1) << server.Log();
  EXPECT_EQ(server.Count("connect 2 resumed"), 1) << server.Log();
}

// A proxy that wants Basic credentials refuses the first request once; the
// later ones carry the credentials from their first byte, also on a new
// connection (the tunnel to a service that closes after every answer).
TEST_F(TransferReuse, AnAuthenticatingProxyRefusesOnlyTheFirstRequest) {
  KeepAliveServer service(nullptr);
  ASSERT_TRUE(service.ready()) << service.Log();
  platform_test::TlsServer tls(*pki_, "good");
  ASSERT_TRUE(tls.ready());
  const int proxy_port = platform_test::FreeLoopbackPort();
  TempDir out;
  Child proxy({"python3", platform_test::FixturesDir() + "/auth_proxy.py",
               std::to_string(proxy_port), "kovalo:s3cret", std::to_string(service.port())},
              {}, out / "proxy.log");
  ASSERT_TRUE(proxy.started() && platform_test::WaitForPort(proxy_port));
  const std::string proxy_text = "http://kovalo:s3cret@127.0.0.1:" + std::to_string(proxy_port);

  struct Case {
    const char* what;
    std::string url;
    std::string answer;
    const char* refused;  // the proxy's log line of its refusal
  };
  const Case cases[] = {
      {"forwarded", "http://kovalo-target.invalid/x", "keep:x=1", "407 POST"},
      {"tunnel", tls.Url(), "tls:x=1", "407 CONNECT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::thread([&] {
      for (int i = 0; i < 4; ++i) {
        const auto result = platform::Transfer(c.url, std::nullopt, proxy_text, "POST", "x=1");
        EXPECT_EQ(result.body, c.answer) << platform::NoAnswerText(result);
      }
    }).join();
  }
  const std::string log = ReadAll(out / "proxy.log");
  // The scheme is learned once, for the proxy: the tunnel's first CONNECT
  // already carries the credentials the forwarded requests taught.
  EXPECT_EQ(CountLines(log, "407 "), 1) << log;
  EXPECT_EQ(CountLines(log, "407 POST"), 1) << log;
}

}  // namespace
