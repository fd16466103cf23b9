#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/transfer.h"
#include "tests/platform/local_fixtures.h"

using platform_test::Child;
using platform_test::TempDir;

namespace {

// A test CA, a second CA nobody trusts, and server certificates made with the
// openssl command at run time.
class Pki {
 public:
  Pki() {
    ok_ = MakeCa("ca", "Kovalo Test CA") && MakeCa("rogue", "Rogue CA") &&
          MakeServer("good", "ca", "subjectAltName=IP:127.0.0.1,DNS:localhost") &&
          MakeServer("wrong_host", "ca", "subjectAltName=DNS:other.invalid") &&
          MakeServer("rogue_server", "rogue", "subjectAltName=IP:127.0.0.1");
  }
  bool ok() const { return ok_; }
  std::string File(const std::string& name) const { return dir_ / name; }

 private:
  bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  bool MakeCa(const std::string& name, const std::string& subject) {
    return Run(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj '/CN=" +
        subject + "' -keyout " + File(name + ".key") + " -out " + File(name + ".pem"));
  }
  bool MakeServer(const std::string& name, const std::string& ca, const std::string& ext) {
    std::ofstream(File(name + ".ext")) << ext << "\n";
    return Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
               " -subj /CN=kovalo-test -keyout " +
               File(name + ".key") + " -out " + File(name + ".csr")) &&
           Run("openssl x509 -req -days 2 -in " + File(name + ".csr") + " -CA " +
               File(ca + ".pem") + " -CAkey " + File(ca + ".key") + " -CAcreateserial -out " +
               File(name + ".pem") + " -extfile " + File(name + ".ext"));
  }

  TempDir dir_;
  bool ok_ = false;
};

class TlsServer {
 public:
  TlsServer(const Pki& pki, const std::string& name)
      : port_(platform_test::FreeLoopbackPort()),
        child_({"python3", platform_test::FixturesDir() + "/tls_echo_server.py",
                pki.File(name + ".pem"), pki.File(name + ".key"), std::to_string(port_)}) {
    ready_ = child_.started() && platform_test::WaitForPort(port_);
  }
  bool ready() const { return ready_; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  int port_;
  Child child_;
  bool ready_ = false;
};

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
    if (c.bundle)
      ::setenv("CURL_CA_BUNDLE", pki_->File(c.bundle).c_str(), 1);
    else
      ::unsetenv("CURL_CA_BUNDLE");
    EXPECT_EQ(Post(server, "x"), std::nullopt);
  }
}

}  // namespace
