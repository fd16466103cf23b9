// A lock file that cannot be taken although no other agent runs: the agent
// says what stands in the way instead of "laeuft bereits", and ends.
#include <filesystem>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

TEST_F(AgentTest, ALockFileThatCannotBeTakenIsToldAndLeftAlone) {
  Configure();
  // A folder in the file's place stops root too, as a read-only file would not.
  ASSERT_TRUE(std::filesystem::create_directory(data_ + "kovalo.blk"));
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  ASSERT_TRUE(Eventually(
      [&] {
        return !OnDisplay("xdotool search --name 'Der Kovalo Agent kann nicht starten'").empty();
      },
      60s))
      << StartReport(agent);
  EXPECT_EQ(OnDisplay("xdotool search --name 'laeuft bereits'"), "");
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR"))
    xvfb_.Screenshot(std::string(keep) + "/lock-refused.png");
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent kann nicht starten"));
  EXPECT_EQ(agent.Wait(30s), std::optional<int>(1));
  EXPECT_TRUE(std::filesystem::is_directory(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
