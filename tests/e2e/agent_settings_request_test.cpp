// A second start: it paints nothing over the running agent's square, and with
// --einstellungen it has the running agent open its settings window instead.
#include <algorithm>
#include <sstream>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

class SecondStartTest : public AgentTest {
 protected:
  // The program's shown windows of the square's size.
  int Squares() const {
    int squares = 0;
    std::istringstream ids(OnDisplay("xdotool search --onlyvisible --class kovalo_agent"));
    for (std::string id; std::getline(ids, id);) {
      if (OnDisplay("xdotool getwindowgeometry " + id).find("Geometry: 12x12") != std::string::npos)
        ++squares;
    }
    return squares;
  }
  int SettingsWindows() const {
    const std::string ids = OnDisplay("xdotool search --onlyvisible --name '^Kovalo Agent 1.0.5$'");
    return ids.empty() ? 0 : 1 + static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
  }
  testing::ChildLaunch SettingsLaunch(const std::string& log_name) const {
    testing::ChildLaunch launch = AgentLaunch(log_name);
    launch.args = {"--einstellungen"};
    return launch;
  }
  // Starts the first agent and waits for its square.
  void StartFirst(testing::ChildProcess& first) {
    Configure();
    ASSERT_TRUE(StartAgent(first, "first"));
    ASSERT_TRUE(Eventually([&] { return Squares() == 1; }, 60s)) << StartReport(first, "first");
  }
};

TEST_F(SecondStartTest, PaintsNoSquareBeforeItsMessage) {
  testing::ChildProcess first;
  StartFirst(first);
  const std::string before = SquareColour();

  testing::ChildProcess second;
  ASSERT_TRUE(StartAgent(second, "second"));
  // Sampled from the start until the message is up: never a second square,
  // never another colour in the corner.
  int most = 0;
  std::string corner = before;
  ASSERT_TRUE(Eventually(
      [&] {
        most = std::max(most, Squares());
        if (const std::string now = SquareColour(); now != before) corner = now;
        return !OnDisplay("xdotool search --name 'Der Kovalo Agent laeuft bereits!'").empty();
      },
      60s))
      << StartReport(second, "second");
  EXPECT_EQ(most, 1);
  EXPECT_EQ(Squares(), 1) << "while the message is shown";
  EXPECT_EQ(corner, before);
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR"))
    xvfb_.Screenshot(std::string(keep) + "/second-start.png");
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent laeuft bereits!"));
  EXPECT_EQ(second.Wait(30s), std::optional<int>(1));
  EXPECT_TRUE(first.Running());
  first.Kill(SIGTERM);
  EXPECT_EQ(first.Wait(30s), 0);
}

TEST_F(SecondStartTest, SettingsOptionOpensTheRunningAgentsWindowOnce) {
  testing::ChildProcess first;
  StartFirst(first);
  ASSERT_EQ(SettingsWindows(), 0);

  for (int round = 1; round <= 2; ++round) {
    testing::ChildProcess ask;
    ASSERT_TRUE(ask.Start(SettingsLaunch("ask" + std::to_string(round))));
    EXPECT_EQ(ask.Wait(30s), 0) << "the request is handed over and the asking start ends";
    ASSERT_TRUE(Eventually([&] { return SettingsWindows() == 1; }, 60s))
        << "round " << round << ", " << StartReport(first, "first");
  }
  EXPECT_EQ(Squares(), 1);
  EXPECT_EQ(SettingsWindows(), 1) << "a second request opens no second window";
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR"))
    xvfb_.Screenshot(std::string(keep) + "/settings-request.png");

  first.Kill(SIGTERM);
  EXPECT_EQ(first.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(SecondStartTest, SettingsOptionWithoutARunningAgentStartsOneWithItsSettings) {
  Configure();
  testing::ChildProcess agent;
  ASSERT_TRUE(agent.Start(SettingsLaunch("agent")));
  ASSERT_TRUE(Eventually([&] { return SettingsWindows() == 1 && Squares() == 1; }, 60s))
      << StartReport(agent);
  EXPECT_TRUE(Exists(data_ + "kovalo.blk"));
  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
