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

namespace kovalo {
namespace {

namespace fs = std::filesystem;

class AgentCrashDeliveryTest : public AgentTest {
 protected:
  static std::string Shim() {
    return testing::BinaryDir() + "/tests/support/kovalo_kill_at_shim.so";
  }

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

}  // namespace
}  // namespace kovalo
