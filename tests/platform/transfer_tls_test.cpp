/*
 * Posts over https to a local TLS server and checks which certificates are accepted.
 * CURL_CA_BUNDLE selects the trusted CAs: a test sets or clears it before the transfer, and
 * TearDown removes it because the environment outlives the test. The keys and certificates are
 * made once per suite, the servers per certificate tried.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/transfer.h"
#include "tests/platform/fixtures/test_pki.h"

using platform_test::Pki;
using platform_test::TlsServer;

namespace {

class TlsTransfer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    pki_ = std::make_unique<Pki>();
  }
  static void TearDownTestSuite() { pki_.reset(); }
  void SetUp() override { ASSERT_TRUE(pki_->ok()) << "openssl could not make the test PKI"; }
  void TearDown() override { ::unsetenv("CURL_CA_BUNDLE"); }

  static std::optional<std::string> Post(const TlsServer& server, const std::string& body) {
    return platform::LoadFromURL(server.Url(), std::nullopt, std::nullopt, "POST", body);
  }
  static std::unique_ptr<Pki> pki_;
};
std::unique_ptr<Pki> TlsTransfer::pki_;

TEST_F(TlsTransfer, TrustedThroughTheBundleInCurlCaBundle) {
  TlsServer server(*pki_, "good");
  ASSERT_TRUE(server.ready());
  ::setenv("CURL_CA_BUNDLE", pki_->File("ca.pem").c_str(), 1);
  // The lengths keep the NUL inside: 5 bytes sent, 9 with the "tls:" prefix.
  EXPECT_EQ(Post(server, std::string("a=1\0\xFF", 5)), std::string("tls:a=1\0\xFF", 9));
}

TEST_F(TlsTransfer, UntrustedCertificatesGiveNoAnswer) {
  struct Case {
    const char* what;
    const char* server;
    const char* bundle;  // nullptr: the system store
  };
  const Case cases[] = {
      {"signed by a CA outside the bundle", "rogue_server", "ca.pem"},
      {"test CA not in the system store", "good", nullptr},
      {"trusted CA, but made out for another host", "wrong_host", "ca.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TlsServer server(*pki_, c.server);
    ASSERT_TRUE(server.ready());
    // The else branch matters because the row before has set the variable; left in place, it would
    // make the "good" certificate trusted.
    if (c.bundle)
      ::setenv("CURL_CA_BUNDLE", pki_->File(c.bundle).c_str(), 1);
    else
      ::unsetenv("CURL_CA_BUNDLE");
    EXPECT_EQ(Post(server, "x"), std::nullopt);
  }
}

}  // namespace
