// A lock file that cannot be taken although no other agent runs: the
// Windows agent says what stands in the way instead of "laeuft bereits".
#include <filesystem>

#include "tests/wine/wine_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

TEST_F(WineAgentTest, ALockFileThatCannotBeTakenIsToldAndLeftAlone) {
  ConfigureForWindows();
  // A folder in the file's place: Wine running as root would write a
  // read-only leftover all the same.
  ASSERT_TRUE(std::filesystem::create_directory(data_ + "kovalo.blk"));
  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));
  ASSERT_TRUE(
      Eventually([&] { return !WindowTitled("Der Kovalo Agent kann nicht starten").empty(); }, 60s))
      << testing::ReadBytes(appdata_.File("agent.err"));
  EXPECT_TRUE(WindowTitled("Der Kovalo Agent laeuft bereits!").empty());
  KeepShot("wine-lock-refused.png");
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent kann nicht starten"));
  EXPECT_EQ(agent.Wait(30s), 1);
  EXPECT_TRUE(std::filesystem::is_directory(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
