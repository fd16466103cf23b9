// The real agent against a service that never finishes its answer: one
// without end and one that drips a byte every few seconds. SIGTERM in the
// middle of such a transfer still ends the agent at once and in order.
#include <iostream>

#include "tests/e2e/agent_fixture.h"
#include "tests/support/hostile_peer.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST_F(AgentTest, SigtermEndsTheAgentDuringAnEndlessOrDrippingAnswer) {
  Configure();
  // The endless answer is paced so that the signal surely comes before the
  // size limit would end it.
  for (const std::string peer_path : {"/endless?rate=50000000", "/drip?piece=1&every_ms=3000"}) {
    SCOPED_TRACE(peer_path);
    testing::HostilePeer peer(peer_path);
    ASSERT_TRUE(peer.Running());
    testing::ChildLaunch launch = AgentLaunch("agent");
    for (auto& [name, value] : launch.env)
      if (name == "KOVALO_SERVICE_URL") value = peer.BaseUrl();
    testing::ChildProcess agent;
    ASSERT_TRUE(agent.Start(launch));

    // The first tick comes after five seconds and its download meets the peer.
    ASSERT_TRUE(Eventually([&] { return peer.Begun() == 1; }, 30s));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(peer.Ended(), 0) << "the answer is still under way";

    const auto signalled = Clock::now();
    agent.Kill(SIGTERM);
    EXPECT_EQ(agent.Wait(20s), 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    std::cout << "[ figures  ] " << peer_path << ": the agent ended " << took.count()
              << " ms after SIGTERM\n";
    // Half the stall limit: an end that waited for the peer cannot pass.
    EXPECT_LT(took, 15s);
    EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
    // The agent let go of the connection.
    EXPECT_TRUE(Eventually([&] { return peer.Ended() == 1; }, 30s));
  }
}

}  // namespace
}  // namespace kovalo
