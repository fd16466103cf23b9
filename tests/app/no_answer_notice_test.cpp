// A reason for no answer that only the user or an administrator can mend is
// told in the notification box once, and again when it changes: the words
// for every reason, and whole ticks through a real Squid that refuses the
// proxy credentials and a real TLS server this computer does not trust.
#include "agent/exchange/no_answer_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/app/tick.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/journal.h"
#include "agent/state/state.h"
#include "agent/ui/qqbox.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/gui/dialog.h"
#include "platform/gui/test_access.h"
#include "tests/platform/fixtures/test_pki.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit.h"

namespace kovalo {
namespace {

using platform::NoAnswer;
using platform::TransferResult;

// A transfer that brought no answer: the body is nullopt and the last member stays empty. Status 0
// stands for a failure without an HTTP status, such as a refused connection.
TransferResult NoAnswerOf(NoAnswer reason, int status = 0) {
  return {std::nullopt, reason, status, {}};
}

// Each case goes through MendableNoAnswerText alone, with no network or box. The tick tests below
// take their expected words from that same function, so a wrong wording shows up here and not
// there.
TEST(NoAnswerNotice, OnlyReasonsTheUserCanMendHaveWordsAndEachSaysWhatToCheck) {
  struct Case {
    const char* what;
    TransferResult result;
    bool proxy_configured;
    const char* says;  // nullptr: nothing to tell
  };
  // The reason alone does not decide. kProxyRefused has words with status 407 but none with 503 or
  // 0, even with a proxy configured. For 407 the flag picks the advice: true points to the proxy
  // line of config.ini, false to the administrator.
  const Case cases[] = {
      {"proxy wants credentials, set in config.ini", NoAnswerOf(NoAnswer::kProxyRefused, 407), true,
       "Zeile proxy der Datei config.ini"},
      {"proxy wants credentials, the system's proxy", NoAnswerOf(NoAnswer::kProxyRefused, 407),
       false, "Administrator fragen, ob dieser Benutzer den Proxy nutzen darf"},
      {"certificate not trusted", NoAnswerOf(NoAnswer::kCertificateUntrusted), false,
       "vertraut dem Zertifikat des Dienstes nicht"},
      {"certificate out of date", NoAnswerOf(NoAnswer::kCertificateExpired), false,
       "Bitte Datum und Uhrzeit dieses Computers"},
      {"certificate for another host", NoAnswerOf(NoAnswer::kCertificateOtherHost), false,
       "anderen Server"},
      {"clock off", NoAnswerOf(NoAnswer::kClockOff), false, "Uhrzeit dieses Computers ist falsch"},
      {"proxy cannot reach the service", NoAnswerOf(NoAnswer::kProxyRefused, 503), true, nullptr},
      {"proxy refused without a status", NoAnswerOf(NoAnswer::kProxyRefused, 0), true, nullptr},
      {"service down", NoAnswerOf(NoAnswer::kConnectionRefused), false, nullptr},
      {"no network", NoAnswerOf(NoAnswer::kNameNotResolved), false, nullptr},
      {"stalled", NoAnswerOf(NoAnswer::kStalled), false, nullptr},
      {"a hoster's 502", NoAnswerOf(NoAnswer::kHttpStatus, 502), false, nullptr},
      {"shutdown", NoAnswerOf(NoAnswer::kAborted), false, nullptr},
      {"an answer", TransferResult{std::string("ok=true"), NoAnswer::kNone, 200, {}}, false,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = MendableNoAnswerText(c.result, c.proxy_configured);
    if (c.says == nullptr) {
      EXPECT_EQ(text, "");
      continue;
    }
    // The text comes in the ANSI code page, so it is converted before it is compared with the
    // literals of this file.
    EXPECT_NE(platform::AnsiToLocal(text).find(c.says), std::string::npos)
        << platform::AnsiToLocal(text);
    // An assertion that ends the test, because the loop below cuts off the last two characters
    // unseen. They have to be the line break and not part of the last sentence.
    ASSERT_TRUE(text.ends_with("\r\n"));
    for (const std::string& line : SPLIT(text.substr(0, text.size() - 2), "\r\n")) {
      EXPECT_FALSE(line.empty());
      // Measured on the unconverted ANSI text, since the converted form may need more bytes for an
      // umlaut and would give another length.
      EXPECT_LE(line.size(), static_cast<std::size_t>(MAX_DISP - 4))
          << "the box would cut the line: " << line;
    }
  }
}

// Squid on a loopback port with Basic authentication for one user.
class Squid {
 public:
  static constexpr const char* kUser = "kunde";
  static constexpr const char* kPassword = "richtig";

  static bool Installed() {
    return ::access("/usr/sbin/squid", X_OK) == 0 &&
           ::access("/usr/lib/squid/basic_ncsa_auth", X_OK) == 0 &&
           ::access("/usr/bin/htpasswd", X_OK) == 0;
  }

  // Writes the password file and the configuration, starts Squid and waits until its port accepts.
  // Any failure on the way returns early and leaves running_ false, so whoever builds a Squid has
  // to ask Running() before using it.
  Squid() : port_(testing::FreeLoopbackPort()) {
    // Started as root, Squid works as its own unprivileged user.
    ::chmod(dir_.Path().c_str(), 0777);
    testing::ChildProcess htpasswd;
    // Waits for htpasswd to end with exit code 0, so the password file is complete before Squid's
    // authentication helper reads it. Here -c creates the file and -b takes the password from the
    // command line.
    if (!htpasswd.Start(
            testing::Command("htpasswd", {"-b", "-c", dir_.File("passwd"), kUser, kPassword})) ||
        htpasswd.Wait(std::chrono::seconds(30)) != 0)
      return;
    ::chmod(dir_.File("passwd").c_str(), 0644);
    const std::string d = dir_.Path();
    // The rules are tried in order: a request with valid credentials matches authed and passes,
    // while missing or wrong ones are answered with 407. Everything Squid writes goes into the
    // test's own folder, and a shutdown lifetime of 0 lets it stop without waiting for open
    // connections.
    testing::WriteBytes(dir_.File("squid.conf"),
                        "http_port 127.0.0.1:" + std::to_string(port_) +
                            "\n"
                            "pid_filename " +
                            d + "/squid.pid\ncache_log " + d + "/cache.log\naccess_log stdio:" + d +
                            "/access.log\ncoredump_dir " + d +
                            "\n"
                            "cache deny all\ncache_mem 8 MB\nnetdb_filename none\n"
                            "pinger_enable off\nshutdown_lifetime 0 seconds\n"
                            "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
                            d +
                            "/passwd\n"
                            "auth_param basic realm kovalo-test\n"
                            "acl authed proxy_auth REQUIRED\n"
                            "http_access allow authed\nhttp_access deny all\n");
    // With -N Squid stays in the foreground instead of turning into a daemon, so the child process
    // held here is the server itself and Stop() reaches it.
    if (!squid_.Start(testing::Command("squid", {"-N", "-f", dir_.File("squid.conf")}))) return;
    // At most 600 tries, ended early when Squid exits, for instance over a bad configuration. The
    // loop relies on Pause really waiting, so a Squid has to be built before SetUp replaces the
    // pause with one that does nothing.
    for (int i = 0; i < 600 && squid_.Running(); ++i) {
      if (testing::LoopbackPortAccepts(port_)) {
        running_ = true;
        return;
      }
      platform::Pause(5);
    }
  }
  ~Squid() { squid_.Stop(); }

  bool Running() const { return running_; }
  std::string Address(const std::string& password) const {
    return std::string("http://") + kUser + ":" + password + "@127.0.0.1:" + std::to_string(port_);
  }
  std::string AccessLog() const { return testing::ReadBytes(dir_.File("access.log")); }

 private:
  testing::TempFolder dir_{"kovalo-squid"};
  int port_;
  // Declared after dir_ and so destroyed before it: the folder outlasts the process that writes
  // its logs there.
  testing::ChildProcess squid_;
  bool running_ = false;
};

// Whole ticks, with the real cycles, against the reference service.
class NoAnswerNoticeTicks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::StartToolkit(); }

  void SetUp() override {
    if (!Squid::Installed()) GTEST_SKIP() << "squid, basic_ncsa_auth or htpasswd not installed";
    squid_ = std::make_unique<Squid>();
    ASSERT_TRUE(squid_->Running()) << "Squid did not start";
    ASSERT_TRUE(service_.Running()) << service_.ServerLog();
    // Proxy or certificate settings inherited from the developer's shell could lead requests past
    // the test's Squid, or change which certificates count as trusted.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "CURL_CA_BUNDLE"})
      ::unsetenv(name);
    ::setenv("KOVALO_SERVICE_URL", service_.BaseUrl().c_str(), 1);
    ResetAgentState();
    // The reason told last outlives a single test. Without this, a test that ended on a refused
    // proxy would silence the first box of the next one.
    ForgetToldNoAnswer();
    FILEPATH = data_.Path() + "/";
    aConf = Assoc::New();
    aConf->s("key", "4711-ABC")
        .s("downloads", data_.File("download/"))
        .s("agent", "1")
        .s("uploadfile", data_.File("frei.txt"));
    AKN_ERRORS = Assoc::New();
    platform::SetClockForTesting([this] { return now_; });
    platform::SetPauseForTesting([](int) {});
  }
  // GoogleTest calls this even after SetUp skipped or failed, so no step may rely on a finished
  // setup. The clock function holds a pointer to this fixture and must be gone before the fixture
  // is.
  void TearDown() override {
    platform::SetPauseForTesting({});
    platform::SetClockForTesting({});
    ::unsetenv("KOVALO_SERVICE_URL");
    CLOSE_QQBOX();
    platform::gui::FlushQueuedOperations();
  }

  // One tick, 5 s after the last, with an upload file waiting; the retry
  // pause is skipped, as "Reset Error" does, so every tick exchanges.
  void Tick() {
    // Written anew for each tick, so that the upload has something to send whatever the previous
    // tick did with the file.
    testing::WriteBytes(data_.File("frei.txt"), "1;2026-12-16;2026-12-20\r\n");
    now_.second += 5;
    // Carries seconds into minutes: 10:00:55 plus 5 becomes 10:01:00. Minutes are not carried into
    // hours, which is enough for fewer than 720 ticks in one test.
    if (now_.second >= 60) {
      now_.second -= 60;
      ++now_.minute;
    }
    RETRY_COUNTER = 0;
    TIMER(nullptr, nullptr);
    platform::gui::FlushQueuedOperations();
  }
  // The text of the box this tick opened, its lines joined by blanks (the
  // box wraps a line too long for it); empty when it opened none.
  std::vector<std::string> BoxOpenedNow() {
    if (MELDEZEIT == 0 || !oQQBOX || !oQQBOX->Exists() || !oQQBOX->IsVisible()) return {};
    std::vector<std::string> lines;
    namespace t = platform::gui::testing;
    for (t::NativeId label : t::ControlsOf(t::IdOf(*oQQBOX))) lines.push_back(t::TextOf(label));
    return {Flowed(lines)};
  }
  // Brings an expected text into the form BoxOpenedNow returns: one string without line breaks. An
  // empty text gives a vector holding one empty string, which differs from the empty vector for no
  // box, so a reason that lost its words cannot pass as silence.
  static std::vector<std::string> LinesOf(const std::string& ansi_text) {
    return {
        Flowed(SPLIT(platform::AnsiToLocal(ansi_text.substr(0, ansi_text.size() - 2)), "\r\n"))};
  }
  // Drops empty lines and joins the rest with single blanks, so that it does not matter where the
  // box wrapped: "a b", "" and "c" become "a b c".
  static std::string Flowed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      if (!text.empty()) text += ' ';
      text += line;
    }
    return text;
  }
  std::vector<std::string> ProxyLines() {
    return LinesOf(MendableNoAnswerText(NoAnswerOf(NoAnswer::kProxyRefused, 407), true));
  }

  // A pointer, because building a Squid starts the process, and that has to wait until Installed()
  // has been checked.
  std::unique_ptr<Squid> squid_;
  testing::ReferenceService service_;
  testing::TempFolder data_;
  platform::LocalDateTime now_{2026, 12, 16, 10, 0, 0};
};

// Walks through the changes in order: proxy refusal, untrusted certificate, proxy refusal again,
// success, proxy refusal. The steps build on each other, since whether a box opens depends on what
// was told before.
TEST_F(NoAnswerNoticeTicks, RefusedProxyCredentialsAreToldOnceAndAgainWhenTheReasonChanges) {
  aConf->s("proxy", squid_->Address("falsch"));
  Tick();
  EXPECT_EQ(BoxOpenedNow(), ProxyLines()) << "download and upload both refused: told once";
  EXPECT_NE(squid_->AccessLog().find("TCP_DENIED/407"), std::string::npos) << squid_->AccessLog();
  // The logs keep their lines.
  const std::string download_log = testing::ReadBytes(FILEPATH + "download.log");
  EXPECT_NE(download_log.find("keine Antwort: Proxy verweigert (HTTP-Status 407)"),
            std::string::npos)
      << download_log;
  EXPECT_NE(testing::ReadBytes(FILEPATH + "upload.log").find("Proxy verweigert"),
            std::string::npos);
  EXPECT_NE(testing::ReadBytes(FILEPATH + kJournalName)
                .find("keine Antwort: Proxy verweigert (HTTP-Status 407)"),
            std::string::npos);

  Tick();
  Tick();
  EXPECT_EQ(BoxOpenedNow(), std::vector<std::string>{}) << "the same reason is not told again";

  // Another reason: the service behind a certificate this computer does not
  // trust, reached directly.
  platform_test::Pki pki;
  ASSERT_TRUE(pki.ok()) << "openssl could not make the test certificates";
  // The certificate is in order in itself, but its issuer is the test's own and unknown to this
  // computer. The failure is therefore kCertificateUntrusted, not an expired date or another host.
  platform_test::TlsServer untrusted(pki, "good");
  ASSERT_TRUE(untrusted.ready());
  ::setenv("KOVALO_SERVICE_URL", ("https://127.0.0.1:" + std::to_string(untrusted.port())).c_str(),
           1);
  aConf->s("proxy", "");
  Tick();
  EXPECT_EQ(BoxOpenedNow(),
            LinesOf(MendableNoAnswerText(NoAnswerOf(NoAnswer::kCertificateUntrusted), false)));
  Tick();
  EXPECT_EQ(BoxOpenedNow(), std::vector<std::string>{});

  // Back to the proxy: a change again, so told again.
  ::setenv("KOVALO_SERVICE_URL", service_.BaseUrl().c_str(), 1);
  aConf->s("proxy", squid_->Address("falsch"));
  Tick();
  EXPECT_EQ(BoxOpenedNow(), ProxyLines());

  // The user mends it: answers come, and the box says nothing of the proxy.
  aConf->s("proxy", squid_->Address(Squid::kPassword));
  Tick();
  EXPECT_TRUE(SERVER_OK) << testing::ReadBytes(FILEPATH + "upload.log");
  for (const std::string& line : BoxOpenedNow())  // the service's own message may come
    EXPECT_EQ(line.find("Proxy"), std::string::npos) << line;
  // Once mended, the same fault coming back is news.
  aConf->s("proxy", squid_->Address("anders"));
  Tick();
  EXPECT_EQ(BoxOpenedNow(), ProxyLines());
}

// Complements the test above: a failure without words of its own, here a refused connection,
// neither opens a box nor wipes out the reason told before. The same proxy refusal afterwards is
// thus no news, whereas after a successful exchange it would be.
TEST_F(NoAnswerNoticeTicks, AFaultThatMendsItselfInBetweenTellsNothingNew) {
  aConf->s("proxy", squid_->Address(""));
  Tick();
  ASSERT_EQ(BoxOpenedNow(), ProxyLines());
  // The network goes away for a while (the service gone: nothing listens).
  service_.Stop();
  // The proxy has to be taken out for this step. Left in place, Squid would go on answering 407
  // for the empty password, and the missing service would go unnoticed.
  aConf->s("proxy", "");
  Tick();
  EXPECT_EQ(BoxOpenedNow(), std::vector<std::string>{});
  ASSERT_TRUE(service_.Start());
  aConf->s("proxy", squid_->Address(""));
  Tick();
  EXPECT_EQ(BoxOpenedNow(), std::vector<std::string>{})
      << "the proxy's refusal was told and never mended";
}

// For an https address the client first asks the proxy for a tunnel with CONNECT. The 407 answers
// that request, before any TLS handshake, so the box speaks of the proxy although the server's
// certificate is not trusted either.
TEST_F(NoAnswerNoticeTicks, ARefusedTunnelToTheHttpsServiceIsToldAlike) {
  platform_test::Pki pki;
  ASSERT_TRUE(pki.ok()) << "openssl could not make the test certificates";
  platform_test::TlsServer server(pki, "good");
  ASSERT_TRUE(server.ready());
  ::setenv("KOVALO_SERVICE_URL", ("https://127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  aConf->s("proxy", squid_->Address("falsch"));
  Tick();
  EXPECT_EQ(BoxOpenedNow(), ProxyLines());
  EXPECT_NE(squid_->AccessLog().find("TCP_DENIED/407"), std::string::npos);
  // Shows that the refusal really met a tunnel request and not a plain http one, which would log
  // the same 407.
  EXPECT_NE(squid_->AccessLog().find("CONNECT 127.0.0.1:"), std::string::npos)
      << squid_->AccessLog();
}

}  // namespace
}  // namespace kovalo
