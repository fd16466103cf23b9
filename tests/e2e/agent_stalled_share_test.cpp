// The real agent with its download folder on a share that stops answering (a
// FUSE file system that holds every call): the square and the journal say
// why, nothing is fetched that could not be stored, exchange comes back once
// the share answers again, and a quit request ends the agent while a tick
// still waits for the share.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/e2e/agent_fixture.h"
#include "tests/support/journal_lines.h"
#include "tests/support/stalling_folder.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

using testing::JournalLinesWithoutStamps;

// Where each thread of the agent (the monitor's child) waits: for a quit
// that did not end it.
std::string ThreadsOf(pid_t monitor) {
  std::string report;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testing::ReadBytes(process.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != monitor) continue;
    for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", error)) {
      const std::string t = task.path().string();
      report += t + " " + testing::ReadBytes(t + "/comm") + testing::ReadBytes(t + "/stack");
    }
  }
  return report;
}

class AgentStalledShareTest : public AgentTest {
 protected:
  std::size_t JournalCount(const std::string& line) const {
    const std::vector<std::string> lines = JournalLinesWithoutStamps(data_ + "journal.log");
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

TEST_F(AgentStalledShareTest, AStalledDownloadFolderShowsWhyFetchesNothingAndHoldsNoQuit) {
  Configure();
  // Nothing in the test may look into the download folder itself while it
  // stalls: what arrived is read behind the mount.
  testing::StallingFolder share(data_ + "download");
  if (!share.Refusal().empty()) GTEST_SKIP() << share.Refusal();
  const std::string late = "Download Fehler: der Download-Ordner [" + data_ +
                           "download/] oder der Ordner [" + data_ +
                           "nicht_zugestellt/] antwortet nicht (Netzlaufwerk getrennt?); "
                           "Downloads warten, bis er wieder antwortet";

  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=erste.txt&txt1=Eins");
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  ASSERT_TRUE(Eventually([&] { return Exists(share.Backing() + "/erste.txt"); }, 60s))
      << StartReport(agent);
  ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 30s)) << SquareColour();

  // The share stops answering: the next download's folder work is held.
  share.Stall();
  ASSERT_TRUE(Eventually([&] { return share.Holding(); }, 60s)) << "the agent never looked";
  const std::size_t asked = DownloadRequests();
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=zweite.txt&txt1=Zwei");
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "FF00FF"; }, 60s))
      << "the fault colour, not the last one: " << SquareColour();
  EXPECT_TRUE(Eventually([&] { return JournalCount(late) == 1; }, 10s))
      << testing::ReadBytes(data_ + "journal.log");
  EXPECT_EQ(DownloadRequests(), asked) << "an answer now could not be stored";
  EXPECT_TRUE(share.Holding());

  // It answers again: the next tick exchanges, without the retry pause.
  share.Release();
  EXPECT_TRUE(Eventually([&] { return Exists(share.Backing() + "/zweite.txt"); }, 60s))
      << testing::ReadBytes(data_ + "journal.log");
  EXPECT_EQ(testing::ReadBytes(share.Backing() + "/zweite.txt"), "Zwei");
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 30s)) << SquareColour();

  // It stops again, and a quit request comes while a tick waits for it.
  share.Stall();
  ASSERT_TRUE(Eventually([&] { return share.Holding(); }, 60s)) << "the agent never looked";
  const std::size_t asked_again = DownloadRequests();
  const auto quit = std::chrono::steady_clock::now();
  agent.Kill(SIGTERM);
  // The folder work gets 9 s at the end; a tick that waited out its own
  // 20 s limit would take twice that.
  const std::optional<int> status = agent.Wait(15s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - quit);
  ASSERT_EQ(status, 0) << "still running " << took.count()
                       << " ms after the quit request, held: " << share.HeldCall() << "\n"
                       << ThreadsOf(agent.Pid()) << testing::ReadBytes(data_ + "journal.log");
  std::printf("ended %lld ms after the quit request\n", static_cast<long long>(took.count()));
  EXPECT_EQ(DownloadRequests(), asked_again);
  const std::vector<std::string> lines = JournalLinesWithoutStamps(data_ + "journal.log");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Agent    beendet") << testing::ReadBytes(data_ + "journal.log");
  EXPECT_EQ(JournalCount(late), 2u) << "once for each time the share stopped answering\n"
                                    << testing::ReadBytes(data_ + "journal.log");
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
