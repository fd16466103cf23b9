// The live check of the way to the service: what each step reports against
// a real HTTPS server this computer trusts or does not, and proxy texts
// without their credentials.
#include "platform/service_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/platform/fixtures/test_pki.h"

namespace {

using platform::ProbeStep;
using platform_test::Pki;
using platform_test::TlsServer;

TEST(WithoutCredentials, UserAndPasswordBecomeStarsWhateverThePasswordHolds) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"http://anna:geheim@proxy:3128", "http://***:***@proxy:3128"},
      {"anna:geheim@proxy:3128", "***:***@proxy:3128"},
      {"http://anna:ge@h/e:im@proxy:3128", "http://***:***@proxy:3128"},
      {"http://anna@proxy", "http://***:***@proxy"},
      {"http://proxy:3128", "http://proxy:3128"},
      {"proxy:3128", "proxy:3128"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::WithoutCredentials(c.in), c.out) << c.in;
}

class ServiceProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    pki_ = std::make_unique<Pki>();
  }
  static void TearDownTestSuite() { pki_.reset(); }
  void SetUp() override { ASSERT_TRUE(pki_->ok()) << "openssl could not make the test PKI"; }
  void TearDown() override { ::unsetenv("CURL_CA_BUNDLE"); }

  static const ProbeStep* Step(const platform::ServiceProbe& probe, const std::string& name) {
    for (const ProbeStep& step : probe.steps)
      if (step.name == name) return &step;
    return nullptr;
  }
  static std::unique_ptr<Pki> pki_;
};
std::unique_ptr<Pki> ServiceProbe::pki_;

TEST_F(ServiceProbe, ATrustedServerPassesEveryStepUpToTheAnswer) {
  TlsServer server(*pki_, "good");
  ASSERT_TRUE(server.ready());
  ::setenv("CURL_CA_BUNDLE", pki_->File("ca.pem").c_str(), 1);
  const platform::ServiceProbe probe =
      platform::ProbeService(server.Url(), std::nullopt, std::nullopt);
  for (const char* name :
       {"Adresse", "Namensaufl\xC3\xB6sung", "Proxy", "Verbindung", "Zertifikat"}) {
    const ProbeStep* step = Step(probe, name);
    ASSERT_NE(step, nullptr) << name;
    EXPECT_TRUE(step->ok) << name << ": " << step->detail;
  }
  EXPECT_NE(Step(probe, "Proxy")->detail.find("direkt"), std::string::npos);
  EXPECT_NE(Step(probe, "Zertifikat")->detail.find("Kovalo Test CA"), std::string::npos)
      << Step(probe, "Zertifikat")->detail;
  ASSERT_NE(Step(probe, "Antwort"), nullptr);
  EXPECT_NE(Step(probe, "Antwort")->detail.find("HTTP-Status"), std::string::npos)
      << Step(probe, "Antwort")->detail;
}

TEST_F(ServiceProbe, ACertificateThisComputerRefusesIsTheStepThatFails) {
  struct Case {
    const char* server;
    const char* says;
  };
  const Case cases[] = {{"rogue_server", "certificate"}, {"wrong_host", "127.0.0.1"}};
  ::setenv("CURL_CA_BUNDLE", pki_->File("ca.pem").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    TlsServer server(*pki_, c.server);
    ASSERT_TRUE(server.ready());
    const platform::ServiceProbe probe =
        platform::ProbeService(server.Url(), std::nullopt, std::nullopt);
    ASSERT_NE(Step(probe, "Verbindung"), nullptr);
    EXPECT_TRUE(Step(probe, "Verbindung")->ok);
    const ProbeStep* cert = Step(probe, "Zertifikat");
    ASSERT_NE(cert, nullptr);
    EXPECT_FALSE(cert->ok);
    EXPECT_NE(cert->detail.find(c.says), std::string::npos) << cert->detail;
    EXPECT_FALSE(Step(probe, "Antwort")->ok);
  }
}

TEST_F(ServiceProbe, NothingListeningFailsAtTheConnection) {
  const int port = platform_test::FreeLoopbackPort();
  const platform::ServiceProbe probe = platform::ProbeService(
      "https://127.0.0.1:" + std::to_string(port) + "/hilfe.php", std::nullopt, std::nullopt);
  ASSERT_NE(Step(probe, "Verbindung"), nullptr);
  EXPECT_FALSE(Step(probe, "Verbindung")->ok);
  EXPECT_EQ(Step(probe, "Zertifikat"), nullptr) << "no certificate without a connection";
  EXPECT_FALSE(probe.clock_offset_seconds.has_value());
}

}  // namespace
