// The real agent killed while it sends the occupancy file, right after the
// file went under its sending name and right before that name is deleted:
// after the next start the file is sent and gone, never lost.
#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

TEST_F(AgentTest, AnAgentKilledWhileSendingAnUploadLosesNothing) {
  Configure();
  const std::string frei = data_ + "upload/frei.txt";
  const std::string sending = data_ + "upload/.kovalo-up-frei.txt";
  const std::string journal = data_ + "journal.log";
  // Right after the file went under its sending name, and right before that
  // name is deleted (the service has accepted the file).
  for (const char* step : {"renamed", "unlink"}) {
    const std::string at = std::string(step) + ":/.kovalo-up-";
    const std::string content = std::string("Belegung ") + step;
    const std::string marker = appdata_.File(std::string("killed-") + step);
    ASSERT_TRUE(testing::WriteBytes(frei, content));

    testing::ChildLaunch launch = AgentLaunch(std::string("killed-") + step);
    launch.env.push_back({"LD_PRELOAD", KOVALO_KILL_SHIM});
    launch.env.push_back({"KOVALO_KILL_AT", at});
    launch.env.push_back({"KOVALO_KILL_MARKER", marker});
    launch.env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
    // The agent alone: what the kill leaves is looked at before anything
    // starts it again.
    launch.env.push_back({"KOVALO_OHNE_UEBERWACHUNG", "1"});
    testing::ChildProcess killed;
    ASSERT_TRUE(killed.Start(launch));
    ASSERT_EQ(killed.Wait(120s), 128 + SIGKILL) << at << ": " << StartReport(killed);
    ASSERT_TRUE(Exists(marker)) << at;
    EXPECT_FALSE(Exists(frei)) << at;
    EXPECT_TRUE(Exists(sending)) << at << ": what the kill left";

    const std::size_t sent_before = service_.Requests("key20").size();
    testing::ChildProcess next;
    ASSERT_TRUE(StartAgent(next, std::string("next-") + step));
    ASSERT_TRUE(Eventually([&] { return !Exists(frei) && !Exists(sending); }, 60s))
        << at << ": " << StartReport(next, std::string("next-") + step);
    next.Kill(SIGTERM);
    ASSERT_EQ(next.Wait(30s), 0);

    bool sent = false;
    const auto requests = service_.Requests("key20");
    for (std::size_t i = sent_before; i < requests.size(); ++i)
      if (requests[i].Field("dat") == content) sent = true;
    EXPECT_TRUE(sent) << at << ": sent after the next start";
    EXPECT_NE(testing::ReadBytes(journal).find("wiederhergestellt: [" + sending), std::string::npos)
        << testing::ReadBytes(journal);
  }
}

}  // namespace
}  // namespace kovalo
