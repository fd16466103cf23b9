// The real agent killed at each step of storing an answer (as a power cut
// would) loses no booking and delivers none twice: after the next start every
// booking is in the download folder exactly once, and one the booking program
// took meanwhile does not come back.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/files.h"
#include "tests/e2e/agent_fixture.h"
#include "tests/support/hostile_peer.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

class AgentCrashDeliveryTest : public AgentTest {
 protected:
  std::set<std::string> Downloads() const {
    std::set<std::string> names;
    for (const std::string& n : platform::ListFolder(data_ + "download/"))
      if (!platform::IsTemporaryFileName(n)) names.insert(n);
    return names;
  }
  bool InboxEmpty() const {
    for (const std::string& n : platform::ListFolder(data_ + "eingang/"))
      if (n.starts_with("antwort-")) return false;
    return true;
  }
};

TEST_F(AgentCrashDeliveryTest, AKillAtEveryStepOfStoringLosesNothingAndRepeatsNothing) {
  struct Case {
    const char* step;
    std::string kill_at;
    std::set<std::string> taken;     // by the booking program before the restart
    std::set<std::string> expected;  // in the download folder afterwards
  };
  const Case cases[] = {
      {"after the inbox write, before any file is in place",
       "rename:/download/a.txt",
       {},
       {"a.txt", "b.txt"}},
      {"between the renames of the two files", "rename:/download/b.txt", {}, {"a.txt", "b.txt"}},
      {"after both renames, before the inbox entry goes",
       "unlink:/eingang/antwort-",
       {"a.txt"},
       {"b.txt"}},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fs::remove_all(data_);
    Configure();
    ASSERT_TRUE(service_.QueueAnswer(
        "key20",
        "agent=1&serial=4711&files=2&file1=a.txt&txt1=Buchung+A&file2=b.txt&txt2=Buchung+B"));
    const std::string marker = appdata_.File("killed" + std::to_string(++round));

    testing::ChildProcess agent;
    testing::ChildLaunch launch = AgentLaunch("agent" + std::to_string(round));
    launch.env.push_back({"LD_PRELOAD", KOVALO_KILL_SHIM});
    launch.env.push_back({"KOVALO_KILL_AT", c.kill_at});
    launch.env.push_back({"KOVALO_KILL_MARKER", marker});
    // The shim goes first, before a sanitizer's runtime.
    launch.env.push_back({"ASAN_OPTIONS", "verify_asan_link_order=0"});
    ASSERT_TRUE(agent.Start(launch));
    ASSERT_TRUE(Eventually([&] { return Exists(marker); }, std::chrono::seconds(90)))
        << StartReport(agent, "agent" + std::to_string(round));
    // Whatever restarts it (the session's supervision or the next log-in),
    // the files are where the kill left them until it runs again.
    const bool ended = Eventually([&] { return !agent.Running(); }, std::chrono::seconds(10));
    for (const std::string& name : c.taken) fs::remove(data_ + "download/" + name);
    if (ended) {
      EXPECT_FALSE(InboxEmpty()) << "the answer waits in the inbox";
      ASSERT_TRUE(agent.Start(launch));
    }

    EXPECT_TRUE(Eventually([&] { return InboxEmpty() && Downloads() == c.expected; },
                           std::chrono::seconds(90)))
        << ::testing::PrintToString(Downloads());
    for (const std::string& name : c.expected) {
      EXPECT_EQ(testing::ReadBytes(data_ + "download/" + name),
                name == "a.txt" ? "Buchung A" : "Buchung B");
    }
    agent.Kill(SIGTERM);
    agent.Wait(std::chrono::seconds(30));
    EXPECT_EQ(Downloads(), c.expected) << "nothing came twice later on";
  }
}

// The end of the session (or the setup's close request) while an answer is
// arriving: it may finish, and its booking is stored before the agent ends.
TEST_F(AgentCrashDeliveryTest, AQuitWhileAnAnswerArrivesStoresItsBookingFirst) {
  // About 4 s for the whole answer, a piece every 200 ms.
  testing::HostilePeer slow("/drip?answer=1&bytes=1000&piece=50&every_ms=200");
  ASSERT_TRUE(slow.Running());
  Configure();
  testing::ChildProcess agent;
  testing::ChildLaunch launch = AgentLaunch("agent");
  for (auto& [name, value] : launch.env)
    if (name == "KOVALO_SERVICE_URL") value = slow.BaseUrl();
  ASSERT_TRUE(agent.Start(launch));
  ASSERT_TRUE(Eventually([&] { return slow.DrippedSoFar() >= 100; }, std::chrono::seconds(90)))
      << StartReport(agent);
  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(std::chrono::seconds(30)), 0) << StartReport(agent);
  EXPECT_EQ(slow.LastSent(), 1000u) << "the answer was let finish";
  EXPECT_EQ(Downloads(), std::set<std::string>{"langsam.txt"});
  const std::string booking = testing::ReadBytes(data_ + "download/langsam.txt");
  EXPECT_EQ(booking.size(),
            1000u - std::string("agent=1&serial=4711&files=1&file1=langsam.txt&txt1=").size());
  EXPECT_EQ(booking.find_first_not_of('z'), std::string::npos);
  EXPECT_TRUE(InboxEmpty());
  EXPECT_NE(testing::ReadBytes(data_ + "journal.log").find("beendet"), std::string::npos);
}

}  // namespace
}  // namespace kovalo
