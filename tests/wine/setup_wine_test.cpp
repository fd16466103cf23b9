// The per-user setup program under Wine, silently (/S) as an administrator
// rolls it out: what it installs, registers and removes again, the user's
// data that it never touches, and an agent that runs while it works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"
#include "tests/wine/wine_run.h"

namespace {

namespace fs = std::filesystem;
using kovalo::testing::ReadBytes;
using kovalo::testing::WriteBytes;
using kovalo::wine::RunWindowsProgram;
using kovalo::wine::WindowsFile;
using namespace std::chrono_literals;

const char kUninstallKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KovaloAgent";
const char kRunKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kApprovedKey[] =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const char kSettingsKey[] = "HKCU\\Software\\Kovalo";

std::string SetupProgram() {
  for (const auto& entry : fs::directory_iterator(kovalo::wine::WindowsBuildDir())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kovalo-agent-") && name.ends_with("-setup-x64.exe"))
      return entry.path().string();
  }
  return kovalo::wine::WindowsBuildDir() + "/kovalo-agent-setup-x64.exe";
}

// The Wine user's profile folder on this side (drive_c/users/NAME).
fs::path Profile() {
  const fs::path users = fs::path(kovalo::wine::WineEnvironment().front().second) / "drive_c/users";
  for (const auto& entry : fs::directory_iterator(users)) {
    if (entry.path().filename() != "Public" && fs::is_directory(entry.path() / "AppData"))
      return entry.path();
  }
  return users / "unknown";
}

// A value of the user's registry as `reg query` prints it; nothing when
// the key or value is missing.
std::optional<std::string> RegistryValue(const std::string& key, const std::string& value) {
  const auto run = RunWindowsProgram("reg", {"query", key, "/v", value}, {}, 60s);
  if (run.exit_code != 0) return std::nullopt;
  const auto at = run.out.find(value);
  return at == std::string::npos ? std::optional<std::string>() : run.out.substr(at);
}

bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(200ms);
  }
  return true;
}

// The processes of this Wine prefix that run the agent: Wine shows a Windows
// program's own path as the first word of its command line.
std::set<int> AgentProcesses() {
  const std::string prefix = "WINEPREFIX=" + kovalo::wine::WineEnvironment().front().second;
  std::set<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (!std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    std::string first = ReadBytes(entry.path().string() + "/cmdline");
    first = first.substr(0, first.find('\0'));
    std::transform(first.begin(), first.end(), first.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Only this prefix's: other builds on the machine may run their agents.
    const std::string env = ReadBytes(entry.path().string() + "/environ");
    if (env.find(prefix + '\0') == std::string::npos) continue;
    if (first.ends_with("kovalo_agent.exe")) found.insert(std::stoi(pid));
  }
  return found;
}

TEST(SetupOnWindows, SilentInstallAndUninstallForTheUserAloneLeaveTheDataFolder) {
  KOVALO_REQUIRE_WINDOWS_PROGRAM(SetupProgram());
  const fs::path profile = Profile();
  const fs::path program_dir = profile / "AppData/Local/Programs/Kovalo Agent";
  const fs::path program = program_dir / "kovalo_agent.exe";
  const fs::path menu_entry =
      profile / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kovalo Agent.lnk";
  // Settings and booking files of an earlier installation.
  const fs::path data = profile / "AppData/Roaming/kovalo_agent";
  fs::create_directories(data);
  kovalo::testing::WriteBytes((data / "config.ini").string(), "key = 4711-DEMO\r\n");

  const auto install = RunWindowsProgram(SetupProgram(), {"/S"}, {}, 180s);
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  EXPECT_TRUE(fs::is_regular_file(program));
  EXPECT_TRUE(fs::is_regular_file(program_dir / "KOVALO.dll"));
  EXPECT_TRUE(fs::is_regular_file(program_dir / "sdk/kovalo_inquiry.h"));
  // The local help page beside the program, where the agent looks for it.
  EXPECT_EQ(ReadBytes((program_dir / "hilfe.html").string()),
            ReadBytes(KOVALO_SOURCE_DIR "/docs/hilfe.html"));
  EXPECT_TRUE(fs::is_regular_file(menu_entry));
  const auto uninstall_string = RegistryValue(kUninstallKey, "UninstallString");
  ASSERT_TRUE(uninstall_string.has_value());
  EXPECT_NE(uninstall_string->find("uninstall.exe"), std::string::npos) << *uninstall_string;
  const auto run_value = RegistryValue(kRunKey, "Kovalo Agent");
  ASSERT_TRUE(run_value.has_value()) << "started with the session by default";
  EXPECT_NE(run_value->find("kovalo_agent.exe"), std::string::npos) << *run_value;

  // The uninstaller copies itself away and returns at once; its copy works on.
  const auto uninstall =
      RunWindowsProgram((program_dir / "uninstall.exe").string(), {"/S"}, {}, 120s);
  ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
  EXPECT_TRUE(Within(60s, [&] { return !fs::exists(program_dir); }))
      << "left: " << program_dir.string();
  EXPECT_FALSE(fs::exists(menu_entry));
  EXPECT_FALSE(RegistryValue(kUninstallKey, "UninstallString").has_value());
  EXPECT_FALSE(RegistryValue(kRunKey, "Kovalo Agent").has_value());
  EXPECT_EQ(kovalo::testing::ReadBytes((data / "config.ini").string()), "key = 4711-DEMO\r\n");
  fs::remove_all(data);
}

// An installation on a display of its own, with the data folder of a
// configured agent; whatever a test leaves (agents, registry values,
// programs) is taken away before and after it.
class SetupWithAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVALO_REQUIRE_WINDOWS_PROGRAM(SetupProgram());
    ASSERT_TRUE(xvfb_.Running());
    const fs::path profile = Profile();
    user_ = profile.filename().string();
    program_dir_ = profile / "AppData/Local/Programs/Kovalo Agent";
    program_ = program_dir_ / "kovalo_agent.exe";
    data_ = profile / "AppData/Roaming/kovalo_agent";
    Clean();
    fs::create_directories(data_);
    ASSERT_TRUE(WriteBytes((data_ / "config.ini").string(), "key = 4711-DEMO\r\n"));
  }

  void TearDown() override {
    if (!data_.empty()) Clean();
  }

  using Environment = std::vector<std::pair<std::string, std::string>>;

  kovalo::wine::WineRun RunSetup(const std::vector<std::string>& args, Environment env = {}) const {
    env.emplace_back("DISPLAY", xvfb_.Display());
    return RunWindowsProgram(SetupProgram(), args, env, 180s);
  }
  kovalo::wine::WineRun Uninstall() const {
    return RunWindowsProgram((program_dir_ / "uninstall.exe").string(), {"/S"},
                             {{"DISPLAY", xvfb_.Display()}}, 120s);
  }

  // The installed agent, started as the user starts it (by its Windows path),
  // until its lock is taken.
  bool StartAgent(kovalo::testing::ChildProcess& agent, const Environment& env = {}) const {
    kovalo::testing::ChildLaunch launch;
    launch.program = "wine";
    launch.args = {"C:\\users\\" + user_ +
                   "\\AppData\\Local\\Programs\\Kovalo Agent\\kovalo_agent.exe"};
    launch.env = kovalo::wine::WineEnvironment();
    launch.env.emplace_back("DISPLAY", xvfb_.Display());
    launch.env.insert(launch.env.end(), env.begin(), env.end());
    return agent.Start(launch) && Within(60s, [&] { return Locked(); });
  }
  bool Locked() const { return fs::exists(data_ / "kovalo.blk"); }
  // Agent starts in the journal.
  std::size_t Starts() const {
    const std::string journal = ReadBytes((data_ / "journal.log").string());
    std::size_t count = 0;
    for (std::size_t at = journal.find("gestartet"); at != std::string::npos;
         at = journal.find("gestartet", at + 1))
      ++count;
    return count;
  }

  // Marks the installed program as an earlier build: bytes behind the image
  // change the file, not how it runs.
  void MarkAsEarlierBuild() const {
    ASSERT_TRUE(WriteBytes(program_.string(), ReadBytes(program_.string()) + "earlier build"));
  }
  bool IsEarlierBuild() const { return ReadBytes(program_.string()).ends_with("earlier build"); }
  // What this setup program installs.
  static std::string NewBuild() {
    return ReadBytes(WindowsFile("packaging/windows/staging/kovalo_agent.exe"));
  }

  void SetRegistry(const std::string& key, const std::string& name, const std::string& type,
                   const std::string& data) const {
    const auto run =
        RunWindowsProgram("reg", {"add", key, "/v", name, "/t", type, "/d", data, "/f"}, {}, 60s);
    ASSERT_EQ(run.exit_code, std::optional<int>(0)) << run.out << run.err;
  }

  kovalo::testing::Xvfb xvfb_;
  std::string user_;
  fs::path program_dir_;
  fs::path program_;
  fs::path data_;

 private:
  // Run values first: a Wine that starts anew could start the agent by them.
  void Clean() const {
    RunWindowsProgram("reg", {"delete", kRunKey, "/v", "Kovalo Agent", "/f"}, {}, 60s);
    RunWindowsProgram("reg", {"delete", kApprovedKey, "/v", "Kovalo Agent", "/f"}, {}, 60s);
    RunWindowsProgram("reg", {"delete", kUninstallKey, "/f"}, {}, 60s);
    RunWindowsProgram("reg", {"delete", kSettingsKey, "/f"}, {}, 60s);
    kovalo::testing::ChildLaunch end;
    end.program = "wineserver";
    end.args = {"-k"};
    end.env = kovalo::wine::WineEnvironment();
    kovalo::testing::ChildProcess wineserver;
    if (wineserver.Start(end)) wineserver.Wait(30s);
    std::error_code ignored;
    fs::remove_all(program_dir_, ignored);
    fs::remove_all(data_, ignored);
  }
};

TEST_F(SetupWithAgent, UpgradeEndsTheRunningAgentAndStartsTheNewOneUninstallEndsItForGood) {
  const auto install = RunSetup({"/S", "/AUTOSTART=0"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  MarkAsEarlierBuild();
  kovalo::testing::ChildProcess earlier;
  ASSERT_TRUE(StartAgent(earlier));
  const std::set<int> earlier_processes = AgentProcesses();
  ASSERT_FALSE(earlier_processes.empty());

  const auto upgrade = RunSetup({"/S"});
  ASSERT_EQ(upgrade.exit_code, std::optional<int>(0)) << upgrade.out << upgrade.err;
  EXPECT_EQ(earlier.Wait(30s), std::optional<int>(0)) << "asked to end, it ends in order";
  EXPECT_EQ(ReadBytes(program_.string()), NewBuild());
  std::set<int> now;
  EXPECT_TRUE(Within(60s, [&] {
    now = AgentProcesses();
    return !now.empty() && Locked();
  })) << "the agent runs again";
  for (int pid : now) EXPECT_EQ(earlier_processes.count(pid), 0u) << pid;
  EXPECT_FALSE(RegistryValue(kRunKey, "Kovalo Agent").has_value())
      << "an upgrade keeps the start at log-in switched off";

  const auto uninstall = Uninstall();
  ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
  EXPECT_TRUE(Within(60s, [&] { return !fs::exists(program_dir_); }))
      << "left: " << program_dir_.string();
  EXPECT_TRUE(AgentProcesses().empty());
  EXPECT_FALSE(Locked()) << "the agent ended in order and let go of its lock";
  EXPECT_EQ(ReadBytes((data_ / "config.ini").string()), "key = 4711-DEMO\r\n");
}

TEST_F(SetupWithAgent, SilentUpgradeKeepsTheUsersChoiceAboutStartingWithTheSession) {
  struct Case {
    const char* what;
    std::vector<std::string> install;
    std::string switched_in_task_manager;  // StartupApproved data; empty: none
    std::vector<std::string> upgrade;      // /AUTOSTART= counts at a first install only
    bool run_value;
  };
  const Case cases[] = {
      {"switched off at the first install", {"/S", "/AUTOSTART=0"}, "", {"/S"}, false},
      {"on", {"/S"}, "", {"/S", "/AUTOSTART=0"}, true},
      {"on, switched off in Task Manager",
       {"/S"},
       "030000000000000000000000",
       {"/S", "/AUTOSTART=0"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto install = RunSetup(c.install);
    ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
    if (!c.switched_in_task_manager.empty())
      SetRegistry(kApprovedKey, "Kovalo Agent", "REG_BINARY", c.switched_in_task_manager);
    const auto run_before = RegistryValue(kRunKey, "Kovalo Agent");
    const auto approved_before = RegistryValue(kApprovedKey, "Kovalo Agent");
    ASSERT_EQ(run_before.has_value(), c.run_value);

    const auto upgrade = RunSetup(c.upgrade);
    ASSERT_EQ(upgrade.exit_code, std::optional<int>(0)) << upgrade.out << upgrade.err;
    EXPECT_EQ(RegistryValue(kRunKey, "Kovalo Agent"), run_before);
    EXPECT_EQ(RegistryValue(kApprovedKey, "Kovalo Agent"), approved_before);
    EXPECT_TRUE(AgentProcesses().empty()) << "none ran before, none is started";

    const auto uninstall = Uninstall();
    ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
    ASSERT_TRUE(Within(60s, [&] { return !fs::exists(program_dir_); }));
    EXPECT_FALSE(RegistryValue(kApprovedKey, "Kovalo Agent").has_value());
  }
}

// A file that another program keeps open cannot be replaced: the setup says
// so with a non-zero exit code instead of leaving the earlier program under
// the new version, and the agent it ended runs again, unchanged.
TEST_F(SetupWithAgent, AFileThatCannotBeReplacedFailsTheSetup) {
  const std::string holder_program = WindowsFile("tests/windows/helpers/lock_holder.exe");
  KOVALO_REQUIRE_WINDOWS_PROGRAM(holder_program);
  const auto install = RunSetup({"/S"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  MarkAsEarlierBuild();
  kovalo::testing::ChildProcess earlier;
  ASSERT_TRUE(StartAgent(earlier));

  kovalo::testing::TempFolder scratch("kovalo-setup");
  kovalo::testing::ChildLaunch hold;
  hold.program = "wine";
  hold.args = {holder_program, kovalo::wine::WindowsPath((program_dir_ / "README.md").string()),
               kovalo::wine::WindowsPath(scratch.File("held"))};
  hold.env = kovalo::wine::WineEnvironment();
  kovalo::testing::ChildProcess holder;
  ASSERT_TRUE(holder.Start(hold));
  ASSERT_TRUE(Within(60s, [&] { return fs::exists(scratch.File("held")); }));

  const auto upgrade = RunSetup({"/S"});
  ASSERT_TRUE(upgrade.exit_code.has_value()) << "the setup must end, not wait";
  EXPECT_NE(*upgrade.exit_code, 0);
  EXPECT_TRUE(IsEarlierBuild()) << "nothing is replaced when one file cannot be";
  EXPECT_TRUE(Within(60s, [&] { return !AgentProcesses().empty() && Locked(); }))
      << "the agent that ran before runs again";
  holder.Stop(5s);
}

// The agent the user started is a monitor with the agent run as its child.
// An upgrade ends both and starts the new program once: one monitor, one
// run, one start more in the journal, and no restart of the ended run.
TEST_F(SetupWithAgent, UpgradeOverAMonitoredAgentEndsItAndStartsItOnce) {
  const auto install = RunSetup({"/S", "/AUTOSTART=0"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  kovalo::testing::ChildProcess earlier;
  ASSERT_TRUE(StartAgent(earlier));
  const std::string prefix = kovalo::wine::WineEnvironment().front().second;
  // This prefix's processes of the installed program (other Wine prefixes
  // on the machine may run theirs).
  const auto installed = [&] {
    std::set<int> found;
    for (int pid : AgentProcesses()) {
      const std::string env = ReadBytes("/proc/" + std::to_string(pid) + "/environ");
      if (env.find("WINEPREFIX=" + prefix + '\0') != std::string::npos) found.insert(pid);
    }
    return found;
  };
  const auto starts = [&] { return Starts(); };
  ASSERT_TRUE(Within(60s, [&] { return installed().size() == 2 && starts() == 1; }))
      << "a monitor and its agent run; starts: " << starts();

  const auto upgrade = RunSetup({"/S"});
  ASSERT_EQ(upgrade.exit_code, std::optional<int>(0)) << upgrade.out << upgrade.err;
  EXPECT_EQ(earlier.Wait(30s), std::optional<int>(0)) << "the monitor ends with its agent";
  EXPECT_TRUE(Within(60s, [&] { return installed().size() == 2 && starts() == 2 && Locked(); }))
      << "the new program runs once; starts: " << starts();
  const std::string journal = ReadBytes((data_ / "journal.log").string());
  EXPECT_EQ(journal.find("unerwartet"), std::string::npos) << journal;

  const auto uninstall = Uninstall();
  ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
  EXPECT_TRUE(Within(60s, [&] { return installed().empty(); })) << "no monitor left behind";
  EXPECT_EQ(starts(), 2u) << ReadBytes((data_ / "journal.log").string());
}

// A monitor that waits to start its crashed agent again has no agent run,
// and so no session window, only a window of its own for that while. An
// upgrade then ends it all the same and starts the new program once; an
// uninstall in the new program's wait ends it for good. The wait is made
// long (a switch for tests) so that the setup surely falls into it.
TEST_F(SetupWithAgent, UpgradeAndUninstallWhileTheMonitorWaitsAfterACrash) {
  const std::string crasher = WindowsFile("tests/windows/helpers/crash_agent_run.exe");
  const std::string finder = WindowsFile("tests/windows/helpers/window_present.exe");
  KOVALO_REQUIRE_WINDOWS_PROGRAM(crasher);
  KOVALO_REQUIRE_WINDOWS_PROGRAM(finder);
  const Environment long_wait = {{"KOVALO_TEST_NEUSTART_PAUSE_MS", "600000"}};
  const auto waiting = [&] {
    return AgentProcesses().size() == 1 &&
           RunWindowsProgram(finder, {"KovaloAgentUeberwachung"}, {}, 60s).exit_code ==
               std::optional<int>(0);
  };
  const auto crash = [&] {
    const auto run = RunWindowsProgram(crasher, {}, {}, 60s);
    return run.exit_code == std::optional<int>(0);
  };
  const auto install = RunSetup({"/S", "/AUTOSTART=0"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  MarkAsEarlierBuild();
  kovalo::testing::ChildProcess earlier;
  ASSERT_TRUE(StartAgent(earlier, long_wait));
  ASSERT_TRUE(Within(60s, [&] { return AgentProcesses().size() == 2 && Starts() == 1; }))
      << "a monitor and its agent run; starts: " << Starts();
  ASSERT_TRUE(crash()) << "no agent run under a monitor";
  ASSERT_TRUE(Within(60s, waiting)) << "the monitor waits, with its window";

  // The new program's monitor waits as long, for the uninstall below.
  const auto upgrade = RunSetup({"/S"}, long_wait);
  ASSERT_EQ(upgrade.exit_code, std::optional<int>(0)) << upgrade.out << upgrade.err;
  EXPECT_EQ(earlier.Wait(30s), std::optional<int>(0)) << "the waiting monitor ends when asked";
  EXPECT_EQ(ReadBytes(program_.string()), NewBuild());
  EXPECT_TRUE(
      Within(60s, [&] { return AgentProcesses().size() == 2 && Starts() == 2 && Locked(); }))
      << "the new program runs once; starts: " << Starts();
  EXPECT_NE(RunWindowsProgram(finder, {"KovaloAgentUeberwachung"}, {}, 60s).exit_code,
            std::optional<int>(0))
      << "no monitor waits any more";

  ASSERT_TRUE(crash()) << "no agent run under the new monitor";
  ASSERT_TRUE(Within(60s, waiting)) << "the new monitor waits, with its window";
  const auto uninstall = Uninstall();
  ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
  EXPECT_TRUE(Within(60s, [&] { return !fs::exists(program_dir_); }))
      << "left: " << program_dir_.string();
  EXPECT_TRUE(Within(60s, [&] { return AgentProcesses().empty(); })) << "no monitor left behind";
  EXPECT_EQ(Starts(), 2u) << ReadBytes((data_ / "journal.log").string());
}

// The session's end reaches a monitor in its wait too, by its window: it
// ends, and starts nothing again.
TEST_F(SetupWithAgent, TheSessionsEndEndsAMonitorThatWaitsAfterACrash) {
  const std::string crasher = WindowsFile("tests/windows/helpers/crash_agent_run.exe");
  const std::string finder = WindowsFile("tests/windows/helpers/window_present.exe");
  KOVALO_REQUIRE_WINDOWS_PROGRAM(crasher);
  KOVALO_REQUIRE_WINDOWS_PROGRAM(finder);
  const auto install = RunSetup({"/S", "/AUTOSTART=0"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  kovalo::testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent, {{"KOVALO_TEST_NEUSTART_PAUSE_MS", "600000"}}));
  ASSERT_TRUE(Within(60s, [&] { return AgentProcesses().size() == 2 && Starts() == 1; }));
  ASSERT_EQ(RunWindowsProgram(crasher, {}, {}, 60s).exit_code, std::optional<int>(0));
  ASSERT_TRUE(Within(60s, [&] {
    return AgentProcesses().size() == 1 &&
           RunWindowsProgram(finder, {"KovaloAgentUeberwachung"}, {}, 60s).exit_code ==
               std::optional<int>(0);
  })) << "the monitor waits, with its window";

  const auto end_session =
      RunWindowsProgram(finder, {"KovaloAgentUeberwachung", std::to_string(0x0016)}, {}, 60s);
  ASSERT_EQ(end_session.exit_code, std::optional<int>(0)) << end_session.out << end_session.err;
  EXPECT_EQ(agent.Wait(30s), std::optional<int>(0)) << "the monitor ends with the session";
  EXPECT_TRUE(AgentProcesses().empty());
  EXPECT_EQ(Starts(), 1u) << ReadBytes((data_ / "journal.log").string());
}

// An agent that no longer reads its messages is ended forcibly after its
// time, and the setup goes on.
TEST_F(SetupWithAgent, AnAgentThatDoesNotAnswerIsEndedForcibly) {
  const std::string unanswering = WindowsFile("tests/windows/helpers/unanswering_agent.exe");
  KOVALO_REQUIRE_WINDOWS_PROGRAM(unanswering);
  const auto install = RunSetup({"/S"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  MarkAsEarlierBuild();

  kovalo::testing::TempFolder scratch("kovalo-setup");
  kovalo::testing::ChildLaunch launch;
  launch.program = "wine";
  launch.args = {unanswering, kovalo::wine::WindowsPath(scratch.File("waiting"))};
  launch.env = kovalo::wine::WineEnvironment();
  launch.env.emplace_back("DISPLAY", xvfb_.Display());
  kovalo::testing::ChildProcess hung;
  ASSERT_TRUE(hung.Start(launch));
  ASSERT_TRUE(Within(60s, [&] { return fs::exists(scratch.File("waiting")); }));

  const auto upgrade = RunSetup({"/S"});
  ASSERT_EQ(upgrade.exit_code, std::optional<int>(0)) << upgrade.out << upgrade.err;
  // It reads no message, so only a forced end ends it (Wine does not pass
  // on the exit code that TerminateProcess gives).
  EXPECT_TRUE(hung.Wait(10s).has_value()) << "the unanswering agent still runs";
  EXPECT_EQ(ReadBytes(program_.string()), NewBuild());
}

}  // namespace

namespace {

// The machine a Windows program or library is built for, from its PE
// header: 0x8664 x64, 0x14C x86; 0 when the file is none.
unsigned MachineOf(const fs::path& file) {
  const std::string bytes = ReadBytes(file.string());
  if (bytes.size() < 0x40 || bytes.compare(0, 2, "MZ") != 0) return 0;
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const std::size_t pe = at(0x3C) | at(0x3D) << 8 | at(0x3E) << 16 | at(0x3F) << 24;
  if (bytes.size() < pe + 6 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return at(pe + 4) | at(pe + 5) << 8;
}

// A 32-bit program of the product loads the library from x86\, a 64-bit one
// from the program folder; a program that links the library finds the
// import library of its kind under sdk\. The uninstaller takes all away.
TEST_F(SetupWithAgent, InstallsTheLibraryForBothKindsOfProgram) {
  const auto install = RunSetup({"/S", "/AUTOSTART=0"});
  ASSERT_EQ(install.exit_code, std::optional<int>(0)) << install.out << install.err;
  struct Case {
    const char* file;
    unsigned machine;  // 0: not a program
  };
  const Case cases[] = {
      {"KOVALO.dll", 0x8664},    {"x86/KOVALO.dll", 0x14C},   {"kovalo_agent.exe", 0x8664},
      {"sdk/KOVALO.lib", 0},     {"sdk/KOVALO.def", 0},       {"sdk/x86/KOVALO.lib", 0},
      {"sdk/x86/KOVALO.def", 0}, {"sdk/kovalo_inquiry.h", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(fs::is_regular_file(program_dir_ / c.file));
    EXPECT_EQ(MachineOf(program_dir_ / c.file), c.machine);
  }
  // The 32-bit definitions name the __stdcall export with its decoration.
  const struct {
    const char* file;
    const char* exports;
  } definitions[] = {{"sdk/KOVALO.def", "EXPORTS\n    NACHFRAGE\n"},
                     {"sdk/x86/KOVALO.def", "EXPORTS\n    NACHFRAGE@20\n"}};
  for (const auto& d : definitions) {
    EXPECT_NE(ReadBytes((program_dir_ / d.file).string()).find(d.exports), std::string::npos)
        << d.file;
  }

  const auto uninstall = Uninstall();
  ASSERT_EQ(uninstall.exit_code, std::optional<int>(0)) << uninstall.out << uninstall.err;
  EXPECT_TRUE(Within(60s, [&] { return !fs::exists(program_dir_); }))
      << "left: " << program_dir_.string();
}

// Started with administrator rights the setup installs nothing: it says to
// start it without them, or under /S ends with exit code 3. Wine runs every
// program elevated, so the token itself says so here; the setup's test
// switch says it too.
TEST_F(SetupWithAgent, StartedElevatedItRefusesAndInstallsNothing) {
  struct Case {
    const char* what;
    std::string test_switch;  // KOVALO_SETUP_TEST_ELEVATED
    bool silent;
  };
  const Case cases[] = {
      {"silent, the token says elevated", "", true},
      {"silent, the test switch says elevated", "1", true},
      {"with its pages, the token says elevated", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kovalo::testing::TempFolder output("kovalo-setup");
    kovalo::testing::ChildLaunch launch;
    launch.program = "wine";
    launch.args = {SetupProgram()};
    if (c.silent) launch.args.push_back("/S");
    for (auto [name, value] : kovalo::wine::WineEnvironment()) {
      if (name == "KOVALO_SETUP_TEST_ELEVATED") value = c.test_switch;
      launch.env.emplace_back(name, value);
    }
    launch.env.emplace_back("DISPLAY", xvfb_.Display());
    launch.stdout_path = output.File("out");
    launch.stderr_path = output.File("err");
    kovalo::testing::ChildProcess setup;
    ASSERT_TRUE(setup.Start(launch));
    if (!c.silent) {
      // The message waits for the user; Return confirms it.
      const std::string on_display = "DISPLAY=" + xvfb_.Display() + " ";
      std::string box;
      EXPECT_TRUE(Within(60s, [&] {
        box.clear();
        if (FILE* p = popen((on_display + "xdotool search --onlyvisible --name 'Kovalo Agent' "
                                          "2>/dev/null")
                                .c_str(),
                            "r")) {
          char buf[256];
          while (fgets(buf, sizeof buf, p) != nullptr) box += buf;
          pclose(p);
        }
        return !box.empty();
      })) << "no message";
      if (const char* keep = std::getenv("KOVALO_SHOT_DIR"); keep != nullptr && *keep != '\0') {
        std::this_thread::sleep_for(1s);  // drawn, for a picture only a person looks at
        fs::create_directories(keep);
        xvfb_.Screenshot(std::string(keep) + "/wine-setup-elevated.png");
      }
      // A box found may not take keys yet: Return again until it is gone.
      EXPECT_TRUE(Within(60s, [&] {
        std::system((on_display + "xdotool key --window " + box.substr(0, box.find('\n')) +
                     " Return 2>/dev/null")
                        .c_str());
        return setup.Wait(2s).has_value();
      })) << "the message did not take Return";
    }
    EXPECT_EQ(setup.Wait(60s), std::optional<int>(3)) << ReadBytes(output.File("err"));
    EXPECT_FALSE(fs::exists(program_dir_));
    EXPECT_FALSE(RegistryValue(kUninstallKey, "UninstallString").has_value());
    EXPECT_FALSE(RegistryValue(kRunKey, "Kovalo Agent").has_value());
  }
}

}  // namespace
