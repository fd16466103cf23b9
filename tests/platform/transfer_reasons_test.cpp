// Why a transfer brought no answer: each reason made to happen on loopback,
// and the words a user reads for it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/transfer.h"
#include "tests/platform/fixtures/test_pki.h"
#include "tests/platform/local_fixtures.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/silent_listener.h"

using namespace std::chrono_literals;
using platform::NoAnswer;
using platform_test::Child;
using platform_test::PhpServer;
using platform_test::Pki;
using platform_test::TlsServer;

namespace {

// auth_proxy.py: wants "kovalo:s3cret" and forwards to `target_port`.
class AuthProxy {
 public:
  // The short-circuit in the body means a child that failed to start is not waited for; ready_
  // then stays false and the test's ASSERT_TRUE(ready()) ends the test.
  explicit AuthProxy(int target_port)
      : port_(platform_test::FreeLoopbackPort()),
        child_({"python3", platform_test::FixturesDir() + "/auth_proxy.py", std::to_string(port_),
                "kovalo:s3cret", std::to_string(target_port)}) {
    ready_ = child_.started() && platform_test::WaitForPort(port_);
  }
  bool ready() const { return ready_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  // Must stay declared before child_: members are initialised in declaration order, and the
  // child's command line contains this port.
  int port_;
  Child child_;
  bool ready_ = false;
};

// Runs real transfers against one PHP server and one test PKI shared by the suite. The transfer
// limits are process-wide, so they are put back to their defaults before and after each test.
class TransferReasons : public ::testing::Test {
 protected:
  // Proxy variables are cleared in both spellings, or a proxy of the machine could answer instead
  // of the loopback peer. CURL_CA_BUNDLE comes last because its value is a file of the PKI made
  // just before. With the test CA trusted for the suite, a certificate row fails only for the
  // defect it names.
  static void SetUpTestSuite() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    php_ = std::make_unique<PhpServer>();
    pki_ = std::make_unique<Pki>();
    ::setenv("CURL_CA_BUNDLE", pki_->File("ca.pem").c_str(), 1);
  }
  // The variable belongs to the process, so it is unset here lest a later suite inherit the path.
  static void TearDownTestSuite() {
    ::unsetenv("CURL_CA_BUNDLE");
    pki_.reset();
    php_.reset();
  }
  // A fatal failure in SetUp makes gtest skip the test body, so a missing php or openssl shows up
  // as its own message and not as a row of wrong reasons.
  void SetUp() override {
    ASSERT_TRUE(php_->ready()) << "php -S did not start";
    ASSERT_TRUE(pki_->ok()) << "openssl could not make the test PKI";
    platform::SetTransferLimits({});
  }
  void TearDown() override { platform::SetTransferLimits({}); }

  static std::unique_ptr<PhpServer> php_;
  static std::unique_ptr<Pki> pki_;
};
std::unique_ptr<PhpServer> TransferReasons::php_;
std::unique_ptr<Pki> TransferReasons::pki_;

struct Expected {
  NoAnswer reason;
  // 0 when no HTTP status was received. It can be 200 although there is no body: an answer over
  // the size limit still reports the status it came with.
  int status;
  std::string words;  // Windows-1252, as logs and tooltips get them
};

// Uses EXPECT throughout, so one wrong transfer shows all four differences at once. The reasons
// are compared as int to make a mismatch print as numbers.
void ExpectNoAnswer(const platform::TransferResult& result, const Expected& expected) {
  EXPECT_EQ(result.body, std::nullopt);
  EXPECT_EQ(static_cast<int>(result.reason), static_cast<int>(expected.reason));
  EXPECT_EQ(result.http_status, expected.status);
  EXPECT_EQ(platform::NoAnswerText(result), expected.words);
}

// Each row starts from default limits, changes at most one of them, starts a TLS server if it
// names a certificate, and posts "x=1". Only the cause in the row's title should then be able to
// stop the transfer.
TEST_F(TransferReasons, EachFailureNamesItsReason) {
  kovalo::testing::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  kovalo::testing::HostilePeer peer;
  ASSERT_TRUE(peer.Running());
  const int closed_port = platform_test::FreeLoopbackPort();
  // Speaking https to a listener that stays silent leaves the TLS handshake unfinished. The row
  // using it expects kConnectTimeout, so the connect limit has to cover the handshake and not just
  // the TCP connection.
  const std::string silent_https = "https://127.0.0.1:" + std::to_string(silent.port()) + "/x";

  struct Case {
    const char* what;
    std::string url;  // empty: the TLS server `certificate` shows
    const char* certificate;
    // Receives freshly defaulted limits and edits them in place.
    std::function<void(platform::TransferLimits&)> limits;
    // 0 in the rows that are not about size. With 100, the 515 bytes of /bytes.php are too many;
    // with 100000, the 300000 bytes of the peer are, which without an announced length can only be
    // noticed while they arrive.
    std::uint64_t max_answer_bytes;
    Expected expected;
  };
  const auto keep = [](platform::TransferLimits&) {};
  // The umlauts are single Windows-1252 bytes written as hex escapes. "\xDC" stands in a literal
  // of its own because the following "be" are hex digits too and would be read as part of the
  // escape; "\xFC" before "r" or "l" needs no such split.
  const Case cases[] = {
      {"nothing listens",
       "http://127.0.0.1:" + std::to_string(closed_port) + "/x",
       nullptr,
       keep,
       0,
       {NoAnswer::kConnectionRefused, 0, "Verbindung abgelehnt"}},
      {"a name under .invalid",
       "http://kovalo-agent-test.invalid/x",
       nullptr,
       keep,
       0,
       {NoAnswer::kNameNotResolved, 0, "Servername nicht gefunden"}},
      {"no TLS handshake within the connect limit",
       silent_https,
       nullptr,
       [](platform::TransferLimits& l) { l.connect = 500ms; },
       0,
       {NoAnswer::kConnectTimeout, 0, "keine Verbindung innerhalb der Zeitgrenze"}},
      {"the service thinks longer than the stall limit",
       php_->Url("/slow.php?ms=5000"),
       nullptr,
       [](platform::TransferLimits& l) { l.stall = 300ms; },
       0,
       {NoAnswer::kStalled, 0,
        "\xDC"
        "bertragung stockt"}},
      {"a self-signed certificate",
       "",
       "rogue",
       keep,
       0,
       {NoAnswer::kCertificateUntrusted, 0, "Zertifikat nicht vertrauensw\xFCrdig"}},
      {"a certificate of a CA nobody trusts",
       "",
       "rogue_server",
       keep,
       0,
       {NoAnswer::kCertificateUntrusted, 0, "Zertifikat nicht vertrauensw\xFCrdig"}},
      {"a trusted certificate for another host",
       "",
       "wrong_host",
       keep,
       0,
       {NoAnswer::kCertificateOtherHost, 0, "Zertifikat f\xFCr einen anderen Server"}},
      {"an expired certificate",
       "",
       "expired",
       keep,
       0,
       {NoAnswer::kCertificateExpired, 0, "Zertifikat abgelaufen oder noch nicht g\xFCltig"}},
      {"a certificate valid only from 2099: this clock runs behind",
       "",
       "not_yet_valid",
       keep,
       0,
       {NoAnswer::kClockOff, 0, "Uhrzeit dieses Computers falsch"}},
      {"a gateway's 502",
       php_->Url("/bytes.php?status=502"),
       nullptr,
       keep,
       0,
       {NoAnswer::kHttpStatus, 502, "HTTP-Status 502"}},
      {"a redirect, not followed",
       php_->Url("/redirect.php"),
       nullptr,
       keep,
       0,
       {NoAnswer::kHttpStatus, 302, "HTTP-Status 302"}},
      {"a service error page",
       php_->Url("/bytes.php?status=500"),
       nullptr,
       keep,
       0,
       {NoAnswer::kHttpStatus, 500, "HTTP-Status 500"}},
      {"a larger length announced than allowed",
       php_->Url("/bytes.php"),
       nullptr,
       keep,
       100,
       {NoAnswer::kAnswerTooLarge, 200, "Antwort zu gro\xDF"}},
      {"more bytes than allowed, no length announced",
       peer.Url("/sized?bytes=300000&length=0"),
       nullptr,
       keep,
       100000,
       {NoAnswer::kAnswerTooLarge, 200, "Antwort zu gro\xDF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each row, so the 500 ms connect limit of one row cannot leak into the next.
    platform::TransferLimits limits;
    c.limits(limits);
    platform::SetTransferLimits(limits);
    // Declared outside the if so that the server lives until the transfer below has ended.
    std::unique_ptr<TlsServer> tls;
    std::string url = c.url;
    if (c.certificate) {
      tls = std::make_unique<TlsServer>(*pki_, c.certificate);
      ASSERT_TRUE(tls->ready());
      url = tls->Url();
    }
    ExpectNoAnswer(
        platform::Transfer(url, std::nullopt, std::nullopt, "POST", "x=1", c.max_answer_bytes),
        c.expected);
  }
}

// The counterpart to the failures: with a body present the reason is kNone and the text for the
// user is empty, so callers can show the text without asking first.
TEST_F(TransferReasons, AnAnswerHasNoReasonAndItsStatus) {
  const auto result =
      platform::Transfer(php_->Url("/echo.php"), std::nullopt, std::nullopt, "POST", "a=1");
  EXPECT_EQ(result.body, "a=1");
  EXPECT_EQ(static_cast<int>(result.reason), static_cast<int>(NoAnswer::kNone));
  EXPECT_EQ(result.http_status, 200);
  EXPECT_EQ(platform::NoAnswerText(result), "");
}

// Covers both ways through a proxy. A plain http request is handed to the proxy whole, while for
// https curl first asks it for a tunnel with CONNECT; missing credentials must give the same 407
// reason in both.
TEST_F(TransferReasons, ProxyTakesTheCredentialsOfTheProxySetting) {
  AuthProxy proxy(php_->port());
  ASSERT_TRUE(proxy.ready());
  TlsServer tls(*pki_, "good");
  ASSERT_TRUE(tls.ready());
  // Only the proxy knows this name, so an answer proves the way it took.
  const std::string via_proxy_only = "http://kovalo-target.invalid/echo.php";
  const Expected refused{NoAnswer::kProxyRefused, 407, "Proxy verweigert (HTTP-Status 407)"};
  // An unknown proxy name gives the same reason as an unknown target name.
  const Expected unknown{NoAnswer::kNameNotResolved, 0, "Servername nicht gefunden"};

  struct Case {
    const char* what;
    std::string url;
    std::string proxy;
    std::optional<std::string> answer;  // nothing: `expected` tells why
    // The default lets rows that expect an answer leave this out.
    Expected expected = {NoAnswer::kNone, 0, ""};
  };
  const std::string with_credentials = "kovalo:s3cret@" + proxy.Address();
  const Case cases[] = {
      {"no credentials", via_proxy_only, "http://" + proxy.Address(), std::nullopt, refused},
      {"wrong password", via_proxy_only, "http://kovalo:wrong@" + proxy.Address(), std::nullopt,
       refused},
      {"a proxy whose name is unknown", via_proxy_only, "http://kovalo-proxy.invalid:3128",
       std::nullopt, unknown},
      {"credentials in the URL", via_proxy_only, "http://" + with_credentials, "x=1"},
      {"credentials without a scheme", via_proxy_only, with_credentials, "x=1"},
      {"tunnel without credentials", tls.Url(), "http://" + proxy.Address(), std::nullopt, refused},
      {"tunnel with credentials", tls.Url(), "http://" + with_credentials, "tls:x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = platform::Transfer(c.url, std::nullopt, c.proxy, "POST", "x=1");
    // "tls:x=1" carries the prefix the TLS server puts before the echoed body, so that row also
    // shows the tunnel ended at the TLS server.
    if (c.answer)
      EXPECT_EQ(result.body, c.answer);
    else
      ExpectNoAnswer(result, c.expected);
  }
}

}  // namespace
