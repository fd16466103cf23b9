// A second start: it paints nothing over the running agent's square, and with
// --einstellungen it has the running agent open its settings window instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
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
  // Whether the settings window lies above the shown window of that name in
  // the X server's stacking order (no window manager: top-level windows are
  // the root's children, which xwininfo lists top first); nothing while either is
  // missing.
  std::optional<bool> SettingsAbove(const std::string& name) const {
    const std::string settings =
        OnDisplay("xdotool search --onlyvisible --name '^Kovalo Agent 1.0.5$' | head -1");
    const std::string other =
        OnDisplay("xdotool search --onlyvisible --name '^" + name + "$' | head -1");
    if (settings.empty() || other.empty()) return std::nullopt;
    std::istringstream tree(OnDisplay("xwininfo -root -children"));
    int at = 0, settings_at = -1, other_at = -1;
    char hex[32];
    for (std::string line; std::getline(tree, line); ++at) {
      if (std::sscanf(line.c_str(), " %31s", hex) != 1) continue;
      const unsigned long id = std::strtoul(hex, nullptr, 16);
      if (id == std::stoul(settings)) settings_at = at;
      if (id == std::stoul(other)) other_at = at;
    }
    if (settings_at < 0 || other_at < 0) return std::nullopt;
    return settings_at < other_at;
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

  // Between the two requests another program's window covers the settings
  // window: the second request brings it back on top.
  testing::ChildProcess cover;
  for (int round = 1; round <= 2; ++round) {
    testing::ChildProcess ask;
    ASSERT_TRUE(ask.Start(SettingsLaunch("ask" + std::to_string(round))));
    EXPECT_EQ(ask.Wait(30s), 0) << "the request is handed over and the asking start ends";
    ASSERT_TRUE(Eventually([&] { return SettingsWindows() == 1; }, 60s))
        << "round " << round << ", " << StartReport(first, "first");
    if (round == 1) {
      testing::ChildLaunch logo = testing::Command("xlogo", {"-geometry", "1200x800+360+140"});
      logo.env = {{"DISPLAY", xvfb_.Display()}};
      ASSERT_TRUE(cover.Start(logo));
      // Raised until it lies over the settings window: the first request's
      // own raise may still be on its way when the cover appears.
      ASSERT_TRUE(Eventually(
          [&] {
            OnDisplay("xdotool search --onlyvisible --name '^xlogo$' windowraise %@");
            return SettingsAbove("xlogo") == std::optional<bool>(false);
          },
          60s))
          << "the cover lies over the settings window";
    }
  }
  EXPECT_TRUE(Eventually([&] { return SettingsAbove("xlogo") == std::optional<bool>(true); }, 60s))
      << "the request brought the open settings window to the front";
  cover.Stop();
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
