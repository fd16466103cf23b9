// The Windows build's second start: no square over the running agent's, and
// --einstellungen has the running agent open its settings window.
#include <algorithm>
#include <sstream>

#include "tests/wine/wine_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

class WineSecondStartTest : public WineAgentTest {
 protected:
  // Shown windows of the square's size.
  int Squares() const {
    int squares = 0;
    std::istringstream ids(OnDisplay("xdotool search --onlyvisible --name ''"));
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
  void StartFirst(testing::ChildProcess& first) {
    ConfigureForWindows();
    ASSERT_TRUE(StartWineAgent(first, "first"));
    ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 60s)) << SquareColour();
  }
};

TEST_F(WineSecondStartTest, PaintsNoSquareBeforeItsMessage) {
  testing::ChildProcess first;
  StartFirst(first);
  // A pink square would hide under a second one's cyan: the sample looks
  // for two squares and for any change in the corner.
  testing::ChildProcess second;
  ASSERT_TRUE(StartWineAgent(second, "second"));
  int most = 0;
  std::string corner = "00FFFF";
  ASSERT_TRUE(Eventually(
      [&] {
        most = std::max(most, Squares());
        if (const std::string now = SquareColour(); now != "00FFFF") corner = now;
        return !WindowTitled("Der Kovalo Agent laeuft bereits!").empty();
      },
      60s));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(Squares(), 1) << "while the message is shown";
  EXPECT_EQ(corner, "00FFFF");
  KeepShot("wine-second-start.png");
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent laeuft bereits!"));
  EXPECT_EQ(second.Wait(30s), 1);
  AskToClose();
  EXPECT_EQ(first.Wait(30s), 0);
}

TEST_F(WineSecondStartTest, SettingsOptionOpensTheRunningAgentsWindowOnce) {
  testing::ChildProcess first;
  StartFirst(first);
  for (int round = 1; round <= 2; ++round) {
    testing::ChildProcess ask;
    ASSERT_TRUE(StartWineAgent(ask, "ask" + std::to_string(round), "--einstellungen"));
    EXPECT_EQ(ask.Wait(60s), 0);
    ASSERT_TRUE(Eventually([&] { return SettingsWindows() == 1; }, 60s)) << "round " << round;
  }
  EXPECT_EQ(Squares(), 1);
  KeepShot("wine-settings-request.png");
  AskToClose();
  EXPECT_EQ(first.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
