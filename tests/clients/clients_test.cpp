// libKOVALO.so called from the languages the product's other programs are
// written in, each with the declaration the README gives for it (the
// clients beside this file hold it word for word): Python's ctypes, C# on
// Mono, Free Pascal. Each must get the service's answer byte for byte and
// "Keine Verbindung" from a closed port.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/binaries.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/reference_service.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_folder.h"

namespace {

using kovalo::testing::ChildLaunch;
using kovalo::testing::ChildProcess;
using kovalo::testing::ReadBytes;
using kovalo::testing::ReferenceService;
using kovalo::testing::TempFolder;
using namespace std::chrono_literals;

std::string ClientSource(const std::string& name) {
  return std::string(KOVALO_SOURCE_DIR) + "/tests/clients/" + name;
}

std::string InquiryFolder() {
  const std::string library = kovalo::testing::InquiryLibrary();
  return library.substr(0, library.rfind('/'));
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

struct Outcome {
  std::optional<int> status;  // nothing: still running at the limit
  std::string output;         // standard output and error, for messages
};

Outcome RunChild(ChildLaunch launch, const TempFolder& folder, std::chrono::seconds limit) {
  launch.stdout_path = folder.File("stdout");
  launch.stderr_path = folder.File("stderr");
  launch.working_dir = folder.Path();
  ChildProcess child;
  Outcome run;
  if (!child.Start(launch)) {
    run.output = "could not start " + launch.program;
    return run;
  }
  run.status = child.Wait(limit);
  if (!run.status) child.Stop();
  run.output = ReadBytes(folder.File("stdout")) + ReadBytes(folder.File("stderr"));
  return run;
}

// One client language: the tool it needs, how it is built into `folder`
// (empty: it runs from its source) and how it is started.
struct Client {
  const char* name;
  const char* source;
  std::vector<const char*> tools;
  std::function<std::vector<std::string>(const TempFolder&)> build;  // a command line
  std::function<std::vector<std::string>(const TempFolder&)> program;
};

const Client kClients[] = {
    {"python_ctypes",
     "nachfrage_client.py",
     {"python3"},
     nullptr,
     [](const TempFolder&) {
       return std::vector<std::string>{"python3", ClientSource("nachfrage_client.py")};
     }},
    {"csharp_mono",
     "NachfrageClient.cs",
     {"mcs", "mono"},
     [](const TempFolder& folder) {
       return std::vector<std::string>{"mcs", "-nologo", "-out:" + folder.File("client.exe"),
                                       ClientSource("NachfrageClient.cs")};
     },
     [](const TempFolder& folder) {
       return std::vector<std::string>{"mono", folder.File("client.exe")};
     }},
    {"free_pascal",
     "nachfrage_client.pas",
     {"fpc"},
     [](const TempFolder& folder) {
       // Linked against libKOVALO.so at build time, as a Pascal program
       // with an `external` declaration is.
       return std::vector<std::string>{"fpc",
                                       "-v0",
                                       "-Fl" + InquiryFolder(),
                                       "-FU" + folder.Path(),
                                       "-o" + folder.File("client"),
                                       ClientSource("nachfrage_client.pas")};
     },
     [](const TempFolder& folder) { return std::vector<std::string>{folder.File("client")}; }},
};

// Test names and messages show the language, not the struct's bytes.
void PrintTo(const Client& client, std::ostream* out) {
  *out << client.name;
}

class ClientTest : public ::testing::TestWithParam<Client> {
 protected:
  void SetUp() override {
#if defined(KOVALO_TEST_UNDER_ASAN) || defined(KOVALO_TEST_UNDER_TSAN)
    // Another language's runtime loads a sanitizer-built library only with
    // the sanitizer's runtime preloaded, and then reports its own leaks and
    // faults; the plain build runs these clients.
    GTEST_SKIP() << "the library is built with a sanitizer";
#endif
    for (const char* tool : GetParam().tools)
      if (!OnPath(tool))
        GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
    ASSERT_FALSE(folder_.Path().empty());
    if (GetParam().build) {
      const auto command = GetParam().build(folder_);
      ChildLaunch launch =
          kovalo::testing::Command(command[0], {command.begin() + 1, command.end()});
      const Outcome built = RunChild(launch, folder_, 300s);
      ASSERT_EQ(built.status, 0) << "building the " << GetParam().name << " client failed:\n"
                                 << built.output;
    }
  }

  // Asks once through the client; the answer as the client wrote it.
  std::optional<std::string> Ask(const std::string& base_url, const std::string& obj,
                                 const std::string& von, const std::string& bis,
                                 const std::string& vorgang) {
    const auto command = GetParam().program(folder_);
    ChildLaunch launch = kovalo::testing::Command(command[0], {command.begin() + 1, command.end()});
    const std::string out = folder_.File("answer-" + std::to_string(++calls_));
    for (const auto& argument : {out, obj, von, bis, vorgang}) launch.args.push_back(argument);
    launch.env = {{"KOVALO_SERVICE_URL", base_url}, {"LD_LIBRARY_PATH", InquiryFolder()}};
    launch.unset_env = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    const Outcome run = RunChild(launch, folder_, 60s);
    EXPECT_EQ(run.status, 0) << run.output;
    if (run.status != 0) return std::nullopt;
    return ReadBytes(out);
  }

  TempFolder folder_{"kovalo-client"};
  int calls_ = 0;
};

TEST_P(ClientTest, GetsTheAnswerByteForByte) {
  ReferenceService service;
  ASSERT_TRUE(service.Running()) << service.ServerLog();
  // Line ends, a Windows-1252 byte, escapes, a NUL byte and 0xFF: nothing
  // on the way may decode, cut or convert them.
  const std::string answer("frei=1\r\npreis=99,50 \x80\r\n%20+&=\0ende\xFF", 32);
  ASSERT_TRUE(service.QueueAnswer("ext20", answer));
  EXPECT_EQ(Ask(service.BaseUrl(), "4711", "01.08.2024", "15.08.2024", "A-17&x=1"), answer);
  const auto requests = service.Requests("ext20");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, "obj=4711&von=01.08.2024&bis=15.08.2024&vorgang=A-17&x=1");
}

TEST_P(ClientTest, AClosedPortGivesKeineVerbindung) {
  const int port = kovalo::testing::FreeLoopbackPort();
  EXPECT_EQ(Ask("http://127.0.0.1:" + std::to_string(port), "4711", "", "", ""),
            "Keine Verbindung");
}

INSTANTIATE_TEST_SUITE_P(Languages, ClientTest, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

// The part of a client between its README markers.
std::string DeclarationIn(const std::string& source) {
  const auto open = source.find(">>> README");
  const auto close = source.find("<<< README");
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  const auto begin = source.find('\n', open) + 1;
  const auto end = source.rfind('\n', close) + 1;
  return source.substr(begin, end - begin);
}

TEST(ClientDeclarations, TheReadmeShowsEachClientsDeclarationWordForWord) {
  const std::string readme = ReadBytes(std::string(KOVALO_SOURCE_DIR) + "/README.md");
  for (const Client& client : kClients) {
    const std::string declaration = DeclarationIn(ReadBytes(ClientSource(client.source)));
    ASSERT_FALSE(declaration.empty()) << client.source << " has no README markers";
    EXPECT_NE(readme.find(declaration), std::string::npos)
        << "README.md does not hold the declaration of " << client.source << ":\n"
        << declaration;
  }
}

}  // namespace
