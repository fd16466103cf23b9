// Starting the agent with the desktop session: how the program's path goes
// into an entry, which entry decides, and what switching writes.
#include "platform/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/xdg/desktop_entry.h"
#include "tests/support/env_override.h"
#include "tests/support/temp_folder.h"

namespace {

using kovalo::testing::EnvOverride;
using kovalo::testing::ReadBytes;
using kovalo::testing::TempFolder;
using kovalo::testing::WriteBytes;
using platform::AutostartProblem;

// Two layers of escaping meet here. Inside the double quotes a reserved character gets a
// backslash, then each backslash is doubled because the value is itself an escaped string. So $
// becomes \\$ in the file, and a single backslash in the path becomes four. A percent sign is
// doubled instead.
TEST(ExecArgument, QuotesTheWholePathAndEscapesTwice) {
  struct Case {
    std::string path;
    std::optional<std::string> exec;  // as it stands in the file
  };
  const Case cases[] = {
      {"/usr/bin/kovalo_agent", R"("/usr/bin/kovalo_agent")"},
      {"/opt/Kovalo Agent/kovalo_agent", R"("/opt/Kovalo Agent/kovalo_agent")"},
      {"/home/j\xC3\xBCrgen/bin/kovalo_agent", "\"/home/j\xC3\xBCrgen/bin/kovalo_agent\""},
      {"/it's;a&b|c(d)<e>*?#~", R"("/it's;a&b|c(d)<e>*?#~")"},
      // Reserved inside quotes: one backslash, doubled for the value.
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a$HOME", R"("/a\\$HOME")"},
      {"/a`id`", R"("/a\\`id\\`")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      // A field code would be replaced by the launcher.
      {"/100%/%f", R"("/100%%/%%f")"},
      // The format cannot carry these.
      {"/a\nb", std::nullopt},
      {"/a\tb", std::nullopt},
      {"/j\xFCrgen", std::nullopt},  // Latin-1, not UTF-8
      {"/cut\xC3", std::nullopt},    // a sequence cut short
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The comparison covers both outcomes: a path the format cannot carry must give no value at
    // all, not an empty or shortened text.
    EXPECT_EQ(platform::xdg::ExecArgument(c.path), c.exec);
  }
}

TEST(EntrySwitchedOff, ReadsTheMainGroupOnly) {
  struct Case {
    const char* text;
    bool off;
  };
  // Either key is enough to switch an entry off, with CRLF line ends and spaces around the equals
  // sign allowed. The same words in a comment, inside another key's value or in a later group do
  // not count, and an empty text is not switched off.
  const Case cases[] = {
      {"[Desktop Entry]\nName=A\nHidden=true\n", true},
      {"[Desktop Entry]\r\nHidden = true\r\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\nName=Hidden=true\n", false},
      {"# Hidden=true\n[Desktop Entry]\nName=A\n", false},
      {"[Desktop Entry]\nName=A\n[Desktop Action x]\nHidden=true\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::xdg::EntrySwitchedOff(c.text), c.off);
  }
}

// A private home with two system-wide configuration folders.
class Autostart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder only supplies the path, so home has to be made here. The two system
    // folders stay missing until PutEntry creates them.
    ASSERT_EQ(::mkdir(home_.c_str(), 0700), 0);
    env_.Set("HOME", home_);
    env_.Set("XDG_CONFIG_HOME", std::nullopt);
    // The relative folder stands between the two real ones, so a search that stopped at it would
    // never reach the second.
    env_.Set("XDG_CONFIG_DIRS", first_system_ + ":relative/ignored:" + second_system_);
  }

  static void PutEntry(const std::string& folder, const std::string& text) {
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/autostart").c_str(), 0700);
    // The results of the two mkdir calls are ignored because the folders may be there already. If
    // one is really missing, this write fails and reports it.
    ASSERT_TRUE(WriteBytes(folder + "/autostart/kovalo-agent.desktop", text));
  }

  std::string UserEntry() const { return home_ + "/.config/autostart/kovalo-agent.desktop"; }

  // desktop-file-validate, the format's own checker, says nothing.
  static void ExpectValid(const std::string& entry) {
    // The skip returns from this helper only, and the calling test goes on with its next line.
    if (std::system("command -v desktop-file-validate >/dev/null") != 0) {
      GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
  }

  // Declared first because the paths below are initialised from it, and members are initialised in
  // the order of declaration. env_ comes last and is therefore destroyed before the folder.
  TempFolder tmp_;
  const std::string home_ = tmp_.File("home");
  const std::string first_system_ = tmp_.File("etc-xdg-1");
  const std::string second_system_ = tmp_.File("etc-xdg-2");
  EnvOverride env_;
};

TEST_F(Autostart, OffWhenNoEntryExists) {
  // With no entry anywhere the status is off and names no file, which tells this case apart from
  // an entry that is switched off.
  const platform::AutostartStatus status = platform::QueryAutostart();
  EXPECT_FALSE(status.on);
  EXPECT_EQ(status.entry, "");
}

TEST_F(Autostart, FirstSystemWideEntryDecidesWhenTheUserHasNone) {
  PutEntry(second_system_, "[Desktop Entry]\nType=Application\nExec=x\n");
  platform::AutostartStatus status = platform::QueryAutostart();
  EXPECT_TRUE(status.on);
  EXPECT_EQ(status.entry, second_system_ + "/autostart/kovalo-agent.desktop");

  // The earlier folder now has an entry that is switched off. It decides alone: the enabled one in
  // the second folder must not turn the agent on again.
  PutEntry(first_system_, "[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
  status = platform::QueryAutostart();
  EXPECT_FALSE(status.on);
  EXPECT_EQ(status.entry, first_system_ + "/autostart/kovalo-agent.desktop");
}

TEST_F(Autostart, SwitchingWritesTheUsersEntryWhichOverridesTheSystemOne) {
  PutEntry(second_system_, "[Desktop Entry]\nType=Application\nExec=x\n");

  // The system entry is enabled, so switching off cannot just mean having no user entry. It must
  // write one that says off and comes before the system's.
  platform::AutostartChange change = platform::SetAutostart(false);
  ASSERT_EQ(change.problem, AutostartProblem::None) << change.detail;
  EXPECT_EQ(change.entry, UserEntry());
  EXPECT_EQ(platform::QueryAutostart().on, false);
  EXPECT_EQ(platform::QueryAutostart().entry, UserEntry());
  ExpectValid(UserEntry());

  change = platform::SetAutostart(true);
  ASSERT_EQ(change.problem, AutostartProblem::None) << change.detail;
  EXPECT_TRUE(platform::QueryAutostart().on);
  const std::string text = ReadBytes(UserEntry());
  // readlink adds no zero byte, so the buffer is zeroed and one byte is held back for the end of
  // the text.
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  // SetAutostart runs inside this test program, so the entry must start the test's own binary. The
  // line ends on both sides make sure the whole Exec line matches.
  EXPECT_NE(text.find("\nExec=" + *platform::xdg::ExecArgument(self) + "\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("Hidden=true"), std::string::npos);
  ExpectValid(UserEntry());

  // Replaced whole: no temporary file stays behind, the folders are private.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + home_ +
                         "/.config/autostart')\" = "
                         "kovalo-agent.desktop")
                            .c_str()),
            0);
  struct stat st {};
  // The home was empty at the start, so .config was made by SetAutostart and its mode is the one
  // the library chose.
  ASSERT_EQ(::stat((home_ + "/.config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Autostart, UserFolderFollowsXdgConfigHome) {
  struct Case {
    std::optional<std::string> config_home;
    std::string entry;
  };
  // Slashes at the end of the value are dropped before the rest of the path is added, so "cfg2//"
  // gives "cfg2/autostart". The other cases fall back to .config in the home folder.
  const Case cases[] = {
      {tmp_.File("cfg"), tmp_.File("cfg") + "/autostart/kovalo-agent.desktop"},
      {tmp_.File("cfg2") + "//", tmp_.File("cfg2") + "/autostart/kovalo-agent.desktop"},
      // Relative and empty values are to be ignored.
      {"relative/cfg", UserEntry()},
      {"", UserEntry()},
      {std::nullopt, UserEntry()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config_home.value_or("(unset)"));
    env_.Set("XDG_CONFIG_HOME", c.config_home);
    const platform::AutostartChange change = platform::SetAutostart(true);
    ASSERT_EQ(change.problem, AutostartProblem::None) << change.detail;
    EXPECT_EQ(change.entry, c.entry);
    EXPECT_EQ(::access(c.entry.c_str(), F_OK), 0);
  }
}

TEST_F(Autostart, AFileInTheWayIsReportedAndLeftAlone) {
  const std::string blocker = tmp_.File("not-a-folder");
  ASSERT_TRUE(WriteBytes(blocker, "keep me"));
  // The configuration folder is now a regular file, so no autostart folder can be made below it.
  env_.Set("XDG_CONFIG_HOME", blocker);
  const platform::AutostartChange change = platform::SetAutostart(true);
  EXPECT_EQ(change.problem, AutostartProblem::CannotWrite);
  EXPECT_FALSE(change.detail.empty());
  EXPECT_EQ(ReadBytes(blocker), "keep me");
  // Looking for an entry below a regular file finds none, and the query reports off and not a
  // failure.
  EXPECT_FALSE(platform::QueryAutostart().on);
}

}  // namespace
