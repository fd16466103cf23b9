// The real agent exchanging with the reference service for a few minutes:
// files arrive, uploads vanish, an error shows a box that closes again, the
// square follows, and the retry rhythm holds while the service is away.
#include <algorithm>

#include <filesystem>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

class AgentExchangeTest : public AgentTest {
 protected:
  int VisibleWindows() const {
    const std::string ids = OnDisplay("xdotool search --onlyvisible --class kovalo_agent");
    return ids.empty() ? 0 : 1 + static_cast<int>(std::count(ids.begin(), ids.end(), '\n'));
  }
};

TEST_F(AgentExchangeTest, ExchangesOnItsOwnAndRecoversWhenTheServiceReturns) {
  Configure("disp_err_c = n\r\n");
  service_.QueueAnswer("key20",
                       "agent=1&serial=4711&files=1&file1=buchung.txt&txt1=Gr%FC%DFe%0D%0A");
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));

  // A booking file arrives.
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "download/buchung.txt"); }, 20s));
  EXPECT_EQ(testing::ReadBytes(data_ + "download/buchung.txt"),
            "Gr\xFC\xDF"
            "e\r\n");
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 10s)) << SquareColour();

  // An occupancy file is sent and vanishes.
  // It goes under its sending name before it is read: its request, not its
  // name going, says that it was sent; then the folder is empty.
  ASSERT_TRUE(testing::WriteBytes(data_ + "upload/frei.txt", "1;2026-12-24;belegt\r\n"));
  const auto sent = [&] {
    for (const auto& request : service_.Requests("key20"))
      if (request.Field("dat") == "1;2026-12-24;belegt\r\n") return true;
    return false;
  };
  ASSERT_TRUE(Eventually(sent, 20s)) << service_.Requests("key20").size() << " requests";
  EXPECT_TRUE(Eventually([&] { return std::filesystem::is_empty(data_ + "upload"); }, 20s))
      << "the sent file is deleted";

  // The service's message about the upload shows for a few seconds.
  EXPECT_TRUE(Eventually([&] { return VisibleWindows() == 1; }, 15s)) << "the box closes";

  // A service error shows a box, the square turns pink, the box goes again
  // and the next attempt brings the agent back to normal.
  service_.QueueAnswer("key20", "agent=1&serial=4711&errors=E1%3DKein+Zugriff+f%FCr+4711");
  ASSERT_TRUE(Eventually([&] { return service_.QueuedAnswers("key20") == 0; }, 30s));
  EXPECT_TRUE(Eventually([&] { return VisibleWindows() >= 2; }, 20s)) << "the box opens";
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "FF00FF"; }, 30s)) << SquareColour();
  EXPECT_TRUE(Eventually([&] { return VisibleWindows() == 1; }, 15s)) << "the box closes";
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 30s)) << SquareColour();

  // The service goes away: no answer, green; it comes back, and the agent
  // waits out its pause before it tries again.
  service_.Stop();
  ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FF00"; }, 30s)) << SquareColour();
  std::this_thread::sleep_for(10s);  // past the immediate second attempt
  ASSERT_TRUE(service_.Start());
  const std::size_t before = service_.Requests("key20").size();
  std::this_thread::sleep_for(30s);
  EXPECT_EQ(service_.Requests("key20").size(), before) << "no attempt during the pause";
  EXPECT_EQ(SquareColour(), "00FF00");
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 120s))
      << "one attempt every 25 ticks brings it back";

  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(10s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
