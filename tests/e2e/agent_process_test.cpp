// The real agent program: first start, single instance, orderly end.
#include <sys/stat.h>

#include <unistd.h>
#include <algorithm>
#include <sstream>

#include "platform/instance_lock.h"
#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

TEST_F(AgentTest, FirstStartCreatesTheDataFolderAndAsksForTheKey) {
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));

  ASSERT_TRUE(Eventually(
      [&] {
        return !OnDisplay("xdotool search --name '^kovalo_agent$'").empty() ||
               Exists(data_ + "kovalo.blk");
      },
      60s))
      << StartReport(agent);
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s)) << StartReport(agent);
  EXPECT_EQ(testing::ReadBytes(data_ + "config.ini"),
            "key = \r\nuploadfile = " + data_ + "upload/frei.txt\r\nuploadobjfile = " + data_ +
                "upload/objekt.txt\r\ndownloads = " + data_ + "download/\r\nagent = 1\r\n");
  struct stat st {};
  EXPECT_EQ(stat((data_ + "download").c_str(), &st), 0);
  EXPECT_EQ(stat((data_ + "upload").c_str(), &st), 0);

  // The key prompt is up; the square shows the missing key in pink.
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "FF00FF"; }, 60s)) << SquareColour();

  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(AgentTest, SecondStartShowsItsMessageAndLeavesTheFirstAlone) {
  Configure();
  testing::ChildProcess first;
  ASSERT_TRUE(StartAgent(first, "first"));
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s))
      << StartReport(first, "first");

  testing::ChildProcess second;
  ASSERT_TRUE(StartAgent(second, "second"));
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent laeuft bereits!"));
  const std::optional<int> status = second.Wait(30s);
  ASSERT_TRUE(status.has_value()) << "the second agent ends once the message is closed";
  EXPECT_NE(*status, 0);

  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(Exists(data_ + "kovalo.blk"));
  EXPECT_EQ(platform::InstanceLock::Acquire(data_ + "kovalo.blk"), nullptr)
      << "the first agent still holds its lock";

  first.Kill(SIGTERM);
  EXPECT_EQ(first.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(AgentTest, LockLeftByAKilledAgentDoesNotBlock) {
  Configure();
  {
    testing::ChildProcess crashed;
    ASSERT_TRUE(StartAgent(crashed, "crashed"));
    ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s));
    crashed.Kill(SIGKILL);
    crashed.Wait(30s);
  }
  ASSERT_TRUE(Exists(data_ + "kovalo.blk"));
  testing::ChildProcess next;
  ASSERT_TRUE(StartAgent(next, "next"));
  EXPECT_FALSE(next.Wait(6s).has_value()) << "the next agent runs";
  next.Kill(SIGTERM);
  EXPECT_EQ(next.Wait(30s), 0);
}

TEST_F(AgentTest, SigtermEndsPromptlyEvenWhileATransferHangs) {
  Configure();
  testing::QueuedAnswerOptions hang;
  hang.delay = 120s;
  service_.QueueAnswer("key20", "agent=1&serial=4711", hang);

  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  // The first tick comes after five seconds and then waits for the answer.
  ASSERT_TRUE(Eventually([&] { return service_.Requests("key20").size() == 1; }, 60s));
  // Painted by the window thread once the tick has asked for it.
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "000000"; }, 60s)) << "in flight";

  // Well below the stall limit (30 s) and the answer's delay: an end that
  // waited for the transfer cannot pass, a busy machine's slowness can.
  const auto t0 = std::chrono::steady_clock::now();
  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(20s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(AgentTest, UnusableDataFolderEndsWithAMessageAndLosesNothing) {
  // A file in the place of the data folder: the folder cannot be created.
  ASSERT_TRUE(testing::WriteBytes(appdata_.File("kovalo_agent"), "kein Ordner"));
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  // The message box sits in the middle of the otherwise black screen.
  std::string windows;
  ASSERT_TRUE(Eventually(
      [&] {
        windows = OnDisplay("xdotool search --onlyvisible --class kovalo_agent");
        return std::count(windows.begin(), windows.end(), '\n') >= 1 || Pixel(960, 540) != "000000";
      },
      60s))
      << "windows: " << windows << "\nagent running: " << agent.Running() << "\n"
      << testing::ReadBytes(appdata_.File("agent.err"));
  EXPECT_FALSE(agent.Wait(1s).has_value()) << "the message waits for the user";
  // OK on the box ends the agent in order (a quit request does too).
  if (windows.find('\n') != std::string::npos) {
    OnDisplay("xdotool key --window " + windows.substr(windows.rfind('\n') + 1) + " Return");
  }
  if (!agent.Wait(5s).has_value()) agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0) << "an orderly end after the message";
  EXPECT_EQ(testing::ReadBytes(appdata_.File("kovalo_agent")), "kein Ordner");
}

// The desktop sees the program icon on the settings window, at the sizes a
// task bar or switcher picks from; the square itself carries none.
TEST_F(AgentTest, SettingsWindowCarriesTheProgramIcon) {
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  // First start: the key prompt, then the settings window.
  std::string settings;
  ASSERT_TRUE(Eventually(
      [&] {
        settings = OnDisplay("xdotool search --onlyvisible --name '^Kovalo Agent 1.0.5$'");
        // A real key press (not a sent event, which Qt ignores) goes to the
        // prompt, which has the focus.
        if (settings.empty()) OnDisplay("xdotool key Return");
        return !settings.empty();
      },
      60s));
  const std::string icon =
      OnDisplay("xprop -id " + settings + " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)'");
  for (int side : {16, 22, 24, 32, 48, 64, 128}) {
    const std::string size = std::to_string(side);
    EXPECT_NE(icon.find("Icon (" + size + " x " + size + ")"), std::string::npos) << icon;
  }
  std::string square;
  std::istringstream ids(OnDisplay("xdotool search --onlyvisible --class kovalo_agent"));
  for (std::string id; std::getline(ids, id);) {
    if (OnDisplay("xdotool getwindowgeometry " + id).find("Geometry: 12x12") != std::string::npos)
      square = id;
  }
  ASSERT_FALSE(square.empty());
  EXPECT_EQ(OnDisplay("xprop -id " + square + " _NET_WM_ICON"), "_NET_WM_ICON:  not found.");

  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
