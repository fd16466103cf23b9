// The start with the desktop session: the entry the program writes for itself
// is read by a real launcher (GLib's, as a session uses it), starts the agent
// from an awkward path, and a second start still meets the running agent.
#include <signal.h>
#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

class AgentAutostartTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    if (std::system("command -v gio >/dev/null") != 0) GTEST_SKIP() << "gio is not installed";
    // Blanks, quotes, a dollar sign and back-quotes: each one a launcher
    // could misread.
    const std::string folder = appdata_.File("Agent $HOME `id` \"q\" it's");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    program_ = folder + "/kovalo_agent";
    std::filesystem::copy_file(testing::AgentBinary(), program_);
    entry_ = appdata_.File("config/autostart/kovalo-agent.desktop");
  }
  void TearDown() override {
    for (pid_t pid : Running()) kill(pid, SIGKILL);
  }

  testing::ChildLaunch Session(testing::ChildLaunch launch) const {
    launch.env = {{"DISPLAY", xvfb_.Display()},
                  {"APPDATA", appdata_.Path()},
                  {"KOVALO_SERVICE_URL", service_.BaseUrl()},
                  {"XDG_CONFIG_HOME", appdata_.File("config")}};
    launch.unset_env = {"QT_QPA_PLATFORM"};
    return launch;
  }
  // What the session does at log-in with the entry.
  std::optional<int> LaunchEntry() {
    testing::ChildProcess gio;
    if (!gio.Start(Session(testing::Command("gio", {"launch", entry_})))) return std::nullopt;
    return gio.Wait(20s);
  }
  // The processes running the copied program.
  std::vector<pid_t> Running() const {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* e = readdir(proc)) {
      char target[4096];
      const std::string link = std::string("/proc/") + e->d_name + "/exe";
      const ssize_t n = readlink(link.c_str(), target, sizeof target);
      if (n > 0 && std::string(target, n) == program_) found.push_back(std::stoi(e->d_name));
    }
    closedir(proc);
    return found;
  }

  std::string program_;
  std::string entry_;
};

TEST_F(AgentAutostartTest, SessionStartsTheAgentFromItsEntryAndASecondStartMeetsIt) {
  Configure();
  testing::ChildProcess switch_on;
  ASSERT_TRUE(switch_on.Start(Session(testing::Command(program_, {"--autostart=on"}))));
  ASSERT_EQ(switch_on.Wait(10s), 0);
  ASSERT_TRUE(Exists(entry_));

  ASSERT_EQ(LaunchEntry(), 0);
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 20s));
  const std::vector<pid_t> first = Running();
  ASSERT_EQ(first.size(), 2u) << "the monitor and its agent";

  ASSERT_EQ(LaunchEntry(), 0);
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent laeuft bereits!"));
  EXPECT_TRUE(Eventually([&] { return Running() == first; }, 10s))
      << "the second agent ends once its message is closed";

  for (pid_t pid : first) kill(pid, SIGTERM);
  EXPECT_TRUE(Eventually([&] { return Running().empty(); }, 10s));
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

// The session's rules, as an independent implementation of them applies
// them (dex, in a dry run): the user's switch overrides the system-wide entry
// an installation puts in place.
TEST(AgentAutostartRules, UsersSwitchOverridesTheSystemWideEntry) {
  if (std::system("command -v dex >/dev/null") != 0) GTEST_SKIP() << "dex is not installed";
  testing::TempFolder tmp;
  const std::string user = tmp.File("user-config");
  const std::string system = tmp.File("etc-xdg");
  int runs = 0;
  const auto run = [&](const std::string& program, std::vector<std::string> args,
                       const std::string& config_home) {
    testing::ChildLaunch launch = testing::Command(program, std::move(args));
    launch.env = {{"XDG_CONFIG_HOME", config_home}, {"XDG_CONFIG_DIRS", system}};
    launch.stdout_path = tmp.File("out" + std::to_string(++runs));
    testing::ChildProcess child;
    if (!child.Start(launch) || child.Wait(20s) != 0) return std::string("(failed)");
    return testing::ReadBytes(launch.stdout_path);
  };
  const std::string agent = testing::AgentBinary();
  const auto session_starts_agent = [&] {
    return run("dex", {"--autostart", "--dry-run"}, user).find("Executing command: " + agent) !=
           std::string::npos;
  };
  const auto status = [&] { return run(agent, {"--autostart"}, user); };

  EXPECT_FALSE(session_starts_agent());
  EXPECT_EQ(status(), "Autostart ist ausgeschaltet\n");

  // What an installation puts in place for every user.
  ASSERT_NE(run(agent, {"--autostart=on"}, system), "(failed)");
  EXPECT_TRUE(session_starts_agent());
  EXPECT_EQ(status(),
            "Autostart ist eingeschaltet: " + system + "/autostart/kovalo-agent.desktop\n");

  EXPECT_EQ(run(agent, {"--autostart=off"}, user),
            "Autostart ausgeschaltet: " + user + "/autostart/kovalo-agent.desktop\n");
  EXPECT_FALSE(session_starts_agent());
  EXPECT_EQ(status(), "Autostart ist ausgeschaltet: " + user + "/autostart/kovalo-agent.desktop\n");

  EXPECT_NE(run(agent, {"--autostart=on"}, user), "(failed)");
  EXPECT_TRUE(session_starts_agent());
  EXPECT_EQ(status(), "Autostart ist eingeschaltet: " + user + "/autostart/kovalo-agent.desktop\n");
}

}  // namespace
}  // namespace kovalo
