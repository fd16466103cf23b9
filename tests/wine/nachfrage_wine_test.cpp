// KOVALO.dll as the product's Windows programs use it: loaded by name with
// LoadLibraryW, NACHFRAGE looked up and called, against the PHP reference
// service on Linux.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/free_port.h"
#include "tests/support/hostile_peer.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"
#include "tests/wine/wine_run.h"

namespace {

using kovalo::testing::ReferenceService;
using kovalo::testing::TempFolder;
using kovalo::wine::RunWindowsProgram;
using kovalo::wine::WindowsFile;
using kovalo::wine::WindowsPath;
using namespace std::chrono_literals;

// Runs the DLL in a separate helper process under Wine and checks both ends of the exchange. Ask
// passes the service's address and the four texts to the helper and brings the answer back through
// a file, while a test that starts a reference service then compares the raw request recorded
// there.
class NachfrageOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVALO_REQUIRE_WINDOWS_PROGRAM(Caller());
    KOVALO_REQUIRE_WINDOWS_PROGRAM(Library());
  }
  static std::string Caller() { return WindowsFile("tests/windows/helpers/nachfrage_caller.exe"); }
  static std::string Library() { return WindowsFile("inquiry/KOVALO.dll"); }

  struct Call {
    bool ok = false;
    std::string answer;
    std::chrono::milliseconds took{0};  // the call itself, as the caller measured it
    std::string log;
  };

  // The four texts are UTF-8 here; the caller hands them on in Windows-1252.
  Call Ask(const std::string& base_url, const std::string& obj, const std::string& von,
           const std::string& bis, const std::string& vorgang) {
    // Only the two file names are turned into Windows paths; the service address travels in the
    // environment, not as an argument.
    const auto run = RunWindowsProgram(
        Caller(),
        {WindowsPath(Library()), WindowsPath(folder_.File("answer")), obj, von, bis, vorgang},
        {{"KOVALO_SERVICE_URL", base_url}}, 60s);
    Call call;
    // The exit code is optional: a run that yields none compares unequal to 0 and counts as
    // failed.
    call.ok = run.exit_code == 0;
    call.log = run.out + run.err;
    call.answer = kovalo::testing::ReadBytes(folder_.File("answer"));
    // The number starts four characters after the start of the marker, and stoll stops at the
    // first non-digit: " ms 840" gives 840.
    const auto ms = run.out.find(" ms ");
    if (ms != std::string::npos)
      call.took = std::chrono::milliseconds(std::stoll(run.out.substr(ms + 4)));
    return call;
  }

  // GoogleTest builds a new fixture for each test, so calls share the answer file only within one
  // test.
  TempFolder folder_{"kovalo-nachfrage"};
};

TEST_F(NachfrageOnWindows, TheAnswerArrivesByteForByte) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  // The explicit length is needed because the text contains a zero byte, where a plain C string
  // would end.
  const std::string answer("frei=1\r\npreis=99,50 \x80\r\n%20+&=\0ende\xFF", 32);
  ASSERT_TRUE(service.QueueAnswer("ext20", answer));
  const auto call =
      Ask(service.BaseUrl(), "4711", "01.08.2024", "15.08.2024", "Anfrage M\xC3\xBCller");
  ASSERT_TRUE(call.ok) << call.log;
  EXPECT_EQ(call.answer, answer);
  const auto requests = service.Requests("ext20");
  ASSERT_EQ(requests.size(), 1u);
  // The fields in their fixed order, unchanged, the ü in Windows-1252.
  EXPECT_EQ(requests[0].raw, "obj=4711&von=01.08.2024&bis=15.08.2024&vorgang=Anfrage M\xFCller");
}

TEST_F(NachfrageOnWindows, EmptyValuesAndFieldSyntaxPassUnchanged) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  auto call = Ask(service.BaseUrl(), "", "", "", "");
  ASSERT_TRUE(call.ok) << call.log;
  call = Ask(service.BaseUrl(), "a&b=c", "", "", "");
  ASSERT_TRUE(call.ok) << call.log;
  // The raw bodies are compared because "a&b=c" goes out unescaped, and parsing would split it
  // into two fields.
  const auto requests = service.Requests("ext20");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, "obj=&von=&bis=&vorgang=");
  EXPECT_EQ(requests[1].raw, "obj=a&b=c&von=&bis=&vorgang=");
}

TEST_F(NachfrageOnWindows, AClosedPortGivesKeineVerbindungWithinElevenSeconds) {
  const int port = kovalo::testing::FreeLoopbackPort();
  const auto call =
      Ask("http://127.0.0.1:" + std::to_string(port), "4711", "01.08.2024", "15.08.2024", "x");
  // A failed connection is still a successful call: the helper exits with 0 and the failure is
  // told in the answer text.
  ASSERT_TRUE(call.ok) << call.log;
  EXPECT_EQ(call.answer, "Keine Verbindung");
  EXPECT_LT(call.took, 11s) << call.log;
}

// A service that trickles a byte every half second never trips the stall
// limit, and the low-speed window only after a minute: the call's own total
// of 15 s ends it.
TEST_F(NachfrageOnWindows, ATricklingServiceGivesKeineVerbindungAfterFifteenSeconds) {
  kovalo::testing::HostilePeer peer("/drip?piece=1&every_ms=500&bytes=100000");
  ASSERT_TRUE(peer.Running());
  const auto call = Ask(peer.BaseUrl(), "4711", "01.08.2024", "15.08.2024", "x");
  ASSERT_TRUE(call.ok) << call.log;
  EXPECT_EQ(call.answer, "Keine Verbindung");
  EXPECT_GE(call.took, 14500ms) << call.log;
  EXPECT_LT(call.took, 20s) << call.log;
  EXPECT_EQ(peer.Begun(), 1);
}

// A booking program that loads the library only around each inquiry: the
// library's code stays while WinHTTP may still call back into it (it pins
// itself), and the reloaded library goes on with the one session and the
// one connection of the first load instead of opening new ones.
TEST_F(NachfrageOnWindows, AnUnloadedLibraryStaysAndKeepsItsConnection) {
  const std::string caller = WindowsFile("tests/windows/helpers/nachfrage_reload_caller.exe");
  KOVALO_REQUIRE_WINDOWS_PROGRAM(caller);
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  constexpr int kLater = 4;
  for (int i = 1; i <= 1 + kLater; ++i)
    ASSERT_TRUE(service.QueueAnswer("ext20", "antwort " + std::to_string(i)));
  const auto run = RunWindowsProgram(caller, {WindowsPath(Library()), std::to_string(kLater)},
                                     {{"KOVALO_SERVICE_URL", service.BaseUrl()}}, 120s);
  std::string out = run.out;
  std::erase(out, '\r');
  EXPECT_EQ(run.exit_code, 0) << out << run.err;
  EXPECT_EQ(out,
            "answer antwort 1\n"
            "mapped after FreeLibrary\n"
            "answer antwort 2\nanswer antwort 3\nanswer antwort 4\nanswer antwort 5\n"
            "sessions 1 connections 1\n")
      << run.err;
  EXPECT_EQ(service.Requests("ext20").size(), 1u + kLater);
}

}  // namespace
