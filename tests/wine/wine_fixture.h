// The Windows build of kovalo_agent under Wine, on a private X server, with
// its own data folder and the reference service on this computer's loopback.
// KOVALO_WINDOWS_AGENT names the .exe (the tests skip without it);
// KOVALO_WINEPREFIX the Wine prefix, else one of this build's own is made on
// first use. The tests of this folder run one at a time: each ends every
// Wine process of the prefix when it is done.
#pragma once

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/agent_fixture.h"
#include "tests/support/binaries.h"

namespace kovalo {

// A path of this computer as Wine's programs see it (drive Z: is /).
inline std::string WinePath(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class WineAgentTest : public AgentTest {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("KOVALO_WINDOWS_AGENT");
    if (exe == nullptr || *exe == '\0' || !Exists(exe)) {
      GTEST_SKIP() << "KOVALO_WINDOWS_AGENT does not name the Windows build of the agent";
    }
    exe_ = exe;
    AgentTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PreparePrefix()) << "Wine prefix " << prefix_;
    // The service as the Windows program reaches it.
    win_data_ = WinePath(data_);
  }

  void TearDown() override {
    if (!prefix_.empty()) Wine({"wineserver", "-k"}, 20);
  }

  // The environment every Wine program of a test runs with.
  std::vector<std::pair<std::string, std::string>> WineEnv() const {
    return {{"WINEPREFIX", prefix_},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"DISPLAY", xvfb_.Display()},
            {"KOVALO_SERVICE_URL", service_.BaseUrl()}};
  }

  // Runs a Wine command to its end (up to `limit_s` seconds); its status.
  std::optional<int> Wine(const std::vector<std::string>& command, int limit_s) const {
    testing::ChildLaunch launch;
    launch.program = command.front();
    launch.args.assign(command.begin() + 1, command.end());
    launch.env = WineEnv();
    testing::ChildProcess child;
    if (!child.Start(launch)) return std::nullopt;
    return child.Wait(std::chrono::seconds(limit_s));
  }

  // The agent, started by the command interpreter so that it sees our APPDATA
  // (Wine sets its own for the programs it starts itself).
  bool StartWineAgent(testing::ChildProcess& agent, const std::string& log_name = "agent",
                      const std::string& argument = "") {
    testing::ChildLaunch launch;
    launch.program = "wine";
    launch.args = {"cmd", "/c", "set", "APPDATA=" + WinePath(appdata_.Path()) + "&&",
                   WinePath(exe_)};
    if (!argument.empty()) launch.args.push_back(argument);
    launch.env = WineEnv();
    launch.stdout_path = appdata_.File(log_name + ".out");
    launch.stderr_path = appdata_.File(log_name + ".err");
    return agent.Start(launch);
  }

  // config.ini with a key and Windows paths, so the agent starts without
  // asking.
  void ConfigureForWindows(const std::string& extra = "") {
    mkdir(data_.c_str(), 0700);
    mkdir((data_ + "download").c_str(), 0700);
    mkdir((data_ + "upload").c_str(), 0700);
    ASSERT_TRUE(testing::WriteBytes(data_ + "config.ini",
                                    "key = 4711-ABC\r\nuploadfile = " + win_data_ +
                                        "upload\\frei.txt\r\ndownloads = " + win_data_ +
                                        "download\\\r\nagent = 1\r\n" + extra));
  }

  // A close request to every window of the agent, as "End task" sends it.
  void AskToClose() const { Wine({"wine", "taskkill", "/im", "kovalo_agent.exe"}, 30); }

  // The X window of a Windows window with that exact title; empty if none.
  std::string WindowTitled(const std::string& title) const {
    const std::string ids = OnDisplay("xdotool search --onlyvisible --name '^" + title + "$'");
    return ids.substr(0, ids.find('\n'));
  }

  // The 12 x 12 square covers exactly x 1908..1919, y 0..11 of the screen.
  // Read where no state's mark is drawn while it is not in flight: the
  // error's notch takes the lower-left corner, no answer's dash the middle.
  void ExpectSquareAtTopRight(const std::string& colour) const {
    for (auto [x, y] : {std::pair{1908, 0}, {1919, 0}, {1919, 11}, {1913, 2}}) {
      EXPECT_EQ(Pixel(x, y), colour) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{1907, 5}, {1913, 12}}) {
      EXPECT_NE(Pixel(x, y), colour) << x << "," << y;
    }
  }

  // Keeps a screenshot when KOVALO_SHOT_DIR names a folder.
  void KeepShot(const std::string& name) const {
    const char* keep = std::getenv("KOVALO_SHOT_DIR");
    if (keep == nullptr || *keep == '\0') return;
    std::filesystem::create_directories(keep);
    xvfb_.Screenshot(std::string(keep) + "/" + name);
  }

  std::string exe_;
  std::string prefix_;
  std::string win_data_;

 private:
  // A prefix made once (about a minute) and shared by the tests; windows
  // drawn by Wine itself, since no window manager runs on the test display.
  bool PreparePrefix() {
    const char* given = std::getenv("KOVALO_WINEPREFIX");
    prefix_ = given != nullptr && *given != '\0' ? given : testing::BinaryDir() + "/wine-prefix";
    const std::string ready = prefix_ + "/.kovalo-ready";
    if (Exists(ready)) return true;
    std::filesystem::create_directories(prefix_);
    const int lock = ::open((prefix_ + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0) return false;
    ::flock(lock, LOCK_EX);
    bool ok = Exists(ready);
    if (!ok) {
      ok = Wine({"wine", "wineboot", "-i"}, 600) == 0 &&
           Wine({"wine", "reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t",
                 "REG_SZ", "/d", "N", "/f"},
                120) == 0 &&
           testing::WriteBytes(ready, "ready\n");
      Wine({"wineserver", "-k"}, 20);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return ok;
  }
};

}  // namespace kovalo
