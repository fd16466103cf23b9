// The real agent delivers a held booking whose held copy cannot be deleted
// (the system refuses the delete, as while a scanner holds the file): the
// booking reaches the download folder once, tick after tick, also after the
// booking program took it away, and the copy goes once the delete works.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/e2e/agent_fixture.h"
#include "tests/support/journal_lines.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

using testing::JournalLinesWithoutStamps;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class AgentHeldDeleteTest : public AgentTest {
 protected:
  // Each download comes after the housekeeping of its tick, which delivers
  // what is held: a few of them are a few deliveries that did not happen.
  bool WaitForDownloads(std::size_t more) const {
    const std::size_t target = DownloadRequests() + more;
    return Eventually([&] { return DownloadRequests() >= target; }, 120s);
  }
};

TEST_F(AgentHeldDeleteTest, AHeldBookingWhoseCopyCannotGoIsDeliveredOnce) {
  Configure();
  const std::string holding = data_ + "nicht_zugestellt/";
  const std::string downloads = data_ + "download/";
  ASSERT_EQ(mkdir(holding.c_str(), 0700), 0);
  ASSERT_TRUE(testing::WriteBytes(holding + "buchung.txt", "Buchung 17"));
  const std::string refusing = appdata_.File("delete-refused");
  ASSERT_TRUE(testing::WriteBytes(refusing, ""));

  testing::ChildLaunch launch = AgentLaunch("agent");
  launch.env.push_back({"LD_PRELOAD", KOVALO_FAIL_UNLINK_SHIM});
  launch.env.push_back({"KOVALO_FAIL_UNLINK", "nicht_zugestellt/buchung.txt"});
  launch.env.push_back({"KOVALO_FAIL_UNLINK_WHILE", refusing});
  testing::ChildProcess agent;
  ASSERT_TRUE(agent.Start(launch));

  const std::string delivered = "Download zugestellt: [buchung.txt] aus [" + holding + "] nach [" +
                                downloads +
                                "]; die zur\xC3\xBC"
                                "ckgehaltene Kopie l\xC3\xA4sst sich noch nicht l\xC3\xB6schen";
  ASSERT_TRUE(Eventually(
      [&] {
        const std::vector<std::string> lines = JournalLinesWithoutStamps(data_ + "journal.log");
        return std::find(lines.begin(), lines.end(), delivered) != lines.end();
      },
      60s))
      << StartReport(agent) << testing::ReadBytes(data_ + "journal.log");
  EXPECT_EQ(testing::ReadBytes(downloads + "buchung.txt"), "Buchung 17");
  EXPECT_TRUE(Exists(holding + "buchung.txt")) << "the delete was refused for real";

  // Tick after tick the copy stays and is not delivered again: no second
  // file beside the first, none after the booking program took it away.
  ASSERT_TRUE(WaitForDownloads(2)) << service_.ServerLog();
  EXPECT_EQ(Names(downloads), std::set<std::string>{"buchung.txt"});
  ASSERT_EQ(unlink((downloads + "buchung.txt").c_str()), 0);
  ASSERT_TRUE(WaitForDownloads(2)) << service_.ServerLog();
  EXPECT_EQ(Names(downloads), std::set<std::string>{});
  EXPECT_TRUE(Exists(holding + "buchung.txt"));

  // The delete works again: the copy goes, and still nothing comes twice.
  ASSERT_EQ(unlink(refusing.c_str()), 0);
  EXPECT_TRUE(Eventually([&] { return !Exists(holding + "buchung.txt"); }, 60s));
  ASSERT_TRUE(WaitForDownloads(1)) << service_.ServerLog();
  EXPECT_EQ(Names(downloads), std::set<std::string>{});

  const std::vector<std::string> lines = JournalLinesWithoutStamps(data_ + "journal.log");
  EXPECT_EQ(std::count_if(
                lines.begin(), lines.end(),
                [](const std::string& line) { return line.starts_with("Download zugestellt: "); }),
            1)
      << testing::ReadBytes(data_ + "journal.log");
  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
