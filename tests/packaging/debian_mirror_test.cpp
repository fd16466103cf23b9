// scripts/debian-mirror: the Debian 12 mirror for a fresh root comes from the
// machine's apt sources, as apt reads them, or there is none; never an
// address of our own.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

using kovalo::testing::ChildLaunch;
using kovalo::testing::ChildProcess;
using kovalo::testing::ReadBytes;
using kovalo::testing::TempFolder;
using kovalo::testing::WriteBytes;

// A status of -1 means the script did not start or gave no exit status in time. It differs from
// both results the cases expect, 0 and 1, so such a run cannot pass as "no mirror".
struct Answer {
  int status = -1;
  std::string mirror;
};

// Runs the script against an apt configuration of the given source files
// (name below /etc/apt -> text) and nothing else of this machine's.
Answer MirrorFor(const std::vector<std::pair<std::string, std::string>>& files) {
  // The folders and the empty main list exist in each case, so the cases differ only in the source
  // files they bring. A case with its own sources.list writes it after the empty one.
  TempFolder apt("kovalo-apt");
  for (const char* folder : {"/sources.list.d", "/apt.conf.d", "/lists", "/lists/partial"})
    EXPECT_EQ(::mkdir((apt.Path() + folder).c_str(), 0700), 0);
  WriteBytes(apt.File("sources.list"), "");
  for (const auto& [name, text] : files) EXPECT_TRUE(WriteBytes(apt.File(name), text));
  // These settings point apt at the temporary folder for its main list, its list folder, its
  // configuration parts and its downloaded lists. Without them the sources of the machine running
  // the test would decide the result.
  const std::string config = "Dir::Etc::sourcelist \"" + apt.File("sources.list") + "\";\n" +
                             "Dir::Etc::sourceparts \"" + apt.File("sources.list.d") + "\";\n" +
                             "Dir::Etc::parts \"" + apt.File("apt.conf.d") + "\";\n" +
                             "Dir::State::lists \"" + apt.File("lists") + "\";\n";
  EXPECT_TRUE(WriteBytes(apt.File("apt.conf"), config));

  ChildLaunch launch;
  launch.program = std::string(KOVALO_SOURCE_DIR) + "/scripts/debian-mirror";
  // apt reads the file named in APT_CONFIG, and that is how the settings above reach the apt tools
  // the script runs.
  launch.env = {{"APT_CONFIG", apt.File("apt.conf")}};
  launch.stdout_path = apt.File("out");
  ChildProcess child;
  Answer answer;
  if (!child.Start(launch)) return answer;
  // The output is read only after the wait, when the script has finished writing it. A script that
  // runs longer than 30 seconds leaves the status at -1.
  answer.status = child.Wait(std::chrono::seconds(30)).value_or(-1);
  answer.mirror = ReadBytes(apt.File("out"));
  return answer;
}

TEST(DebianMirror, FromTheMachinesAptSourcesOnly) {
  // Its suite is bookworm-security and not bookworm, so this entry never yields the mirror: it is
  // passed over when a usable one follows, and gives nothing when it stands beside another vendor
  // only.
  const std::string security =
      "Types: deb\nURIs: http://security.example.org/debian-security\n"
      "Suites: bookworm-security\nComponents: main\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> mirror;  // nothing: status 1, no output
  };
  const Case cases[] = {
      {"one-line entry with options in sources.list",
       {{"sources.list",
         "# deb http://commented.example.org/debian bookworm main\n"
         "deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
         "http://ftp.example.org/debian/ bookworm main contrib\n"}},
       "http://ftp.example.org/debian"},
      {"a .list file in sources.list.d",
       {{"sources.list.d/mirror.list", "deb https://mirror.example.net/debian bookworm main\n"}},
       "https://mirror.example.net/debian"},
      {"deb822: security first, then two mirrors",
       {{"sources.list.d/debian.sources",
         security + "\nTypes: deb deb-src\n"
                    "URIs: https://first.example.net/debian/ http://second.example.net/debian\n"
                    "Suites: bookworm bookworm-updates\nComponents: main contrib\n"}},
       "https://first.example.net/debian"},
      {"a local mirror",
       {{"sources.list", "deb file:/srv/mirror bookworm main\n"}},
       "file:/srv/mirror"},
      {"entries debootstrap cannot use come second",
       {{"sources.list",
         "deb mirror+http://list.example.org/mirrors.txt bookworm main\n"
         "deb tor+http://onion.example.org/debian bookworm main\n"
         "deb http://ftp.example.org/debian bookworm main\n"}},
       "http://ftp.example.org/debian"},
      {"security and another vendor only",
       {{"sources.list.d/debian.sources", security},
        {"sources.list.d/vendor.list", "deb https://apt.vendor.example/ stable main\n"}},
       std::nullopt},
      {"sources only",
       {{"sources.list", "deb-src http://ftp.example.org/debian bookworm main\n"}},
       std::nullopt},
      {"switched off",
       {{"sources.list.d/debian.sources",
         "Types: deb\nURIs: http://ftp.example.org/debian\n"
         "Suites: bookworm\nComponents: main\nEnabled: no\n"}},
       std::nullopt},
      {"without main",
       {{"sources.list", "deb http://ftp.example.org/debian bookworm contrib\n"}},
       std::nullopt},
      {"another release",
       {{"sources.list", "deb http://ftp.example.org/debian trixie main\n"}},
       std::nullopt},
      {"files apt does not read",
       {{"sources.list.d/old.list.disabled", "deb http://ftp.example.org/debian bookworm main\n"},
        {"sources.list.d/old.sources.bak",
         "Types: deb\nURIs: http://ftp.example.org/debian\nSuites: bookworm\nComponents: main\n"}},
       std::nullopt},
      {"nothing at all", {}, std::nullopt},
      {"a broken entry", {{"sources.list", "deb bookworm\n"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = MirrorFor(c.files);
    // A mirror is printed as one line with a line end. Without one the script must exit with
    // exactly 1 and print nothing, even when apt cannot parse the entry.
    if (c.mirror) {
      EXPECT_EQ(answer.status, 0);
      EXPECT_EQ(answer.mirror, *c.mirror + "\n");
    } else {
      EXPECT_EQ(answer.status, 1);
      EXPECT_EQ(answer.mirror, "");
    }
  }
}

}  // namespace
