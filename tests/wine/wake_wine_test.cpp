// The Windows build under Wine, waiting out its pause after failed
// exchanges, hears the resume broadcast at its session window and exchanges
// at the next tick instead of about two minutes later.
#include "tests/wine/wine_fixture.h"
#include "tests/wine/wine_run.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

// The pause after a failed attempt: 24 ticks of 5 s before the next one.
constexpr auto kPause = 120s;

TEST_F(WineAgentTest, ResumeBroadcastEndsThePauseWithOneExchangeAtTheNextTick) {
  const std::string broadcast = wine::WindowsFile("tests/windows/helpers/power_broadcast.exe");
  ASSERT_TRUE(Exists(broadcast)) << broadcast;
  ConfigureForWindows("disp_err_c = n\r\n");
  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));
  ASSERT_TRUE(Eventually([&] { return !service_.Requests("key20").empty(); }, 60s))
      << testing::ReadBytes(appdata_.File("agent.err"));

  // The next download fails, and so does the attempt at once after it: then
  // the agent waits out its pause.
  // An answer for another agent number: a failed exchange, every time.
  const std::string refused = "agent=2&serial=4711";
  ASSERT_TRUE(service_.QueueAnswer("key20", refused));
  ASSERT_TRUE(service_.QueueAnswer("key20", refused));
  ASSERT_TRUE(Eventually([&] { return service_.QueuedAnswers("key20") == 0; }, 60s));
  const auto pause_began = std::chrono::steady_clock::now();
  const std::size_t before = service_.Requests("key20").size();

  ASSERT_EQ(Wine({"wine", WinePath(broadcast)}, 60), 0) << "the session window answers";
  ASSERT_TRUE(Eventually([&] { return service_.Requests("key20").size() > before; }, kPause))
      << "no exchange after the resume";
  const auto waited = std::chrono::steady_clock::now() - pause_began;
  EXPECT_LT(waited, kPause - 30s) << "the exchange came with the pause's end, not the resume";
  EXPECT_EQ(service_.Requests("key20").size(), before + 1) << "one exchange, no burst";

  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
