// The Windows build under Wine: an upload file that its producer holds open
// (without sharing its renaming) waits with one journal line and goes once
// the producer lets go; the journal is UTF-8 with a byte-order mark.
#include "tests/wine/wine_fixture.h"
#include "tests/wine/wine_run.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

TEST_F(WineAgentTest, AnUploadHeldOpenWaitsWithOneJournalLineAndGoesOnceReleased) {
  const std::string holder_program = wine::WindowsFile("tests/windows/helpers/file_holder.exe");
  if (!Exists(holder_program)) GTEST_SKIP() << holder_program << " not built";
  ConfigureForWindows();
  const std::string frei = data_ + "upload/frei.txt";
  const std::string journal = data_ + "journal.log";
  ASSERT_TRUE(testing::WriteBytes(frei, "1;2026-12-24;belegt\r\n"));
  auto journal_holds = [&](const std::string& part) {
    return testing::ReadBytes(journal).find(part) != std::string::npos;
  };

  testing::ChildLaunch hold;
  hold.program = "wine";
  hold.args = {holder_program, WinePath(frei), WinePath(appdata_.File("held"))};
  hold.env = WineEnv();
  testing::ChildProcess holder;
  ASSERT_TRUE(holder.Start(hold));
  ASSERT_TRUE(Eventually([&] { return Exists(appdata_.File("held")); }, 60s));

  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));
  const std::string waits = "wartet: [" + win_data_ +
                            "upload\\frei.txt] ist von einem anderen "
                            "Programm ge\xC3\xB6"
                            "ffnet";
  ASSERT_TRUE(Eventually([&] { return journal_holds(waits); }, 60s)) << testing::ReadBytes(journal);
  EXPECT_TRUE(Exists(frei)) << "left where it is";
  // Several ticks later still one line.
  const auto requests_before = service_.Requests("key20").size();
  ASSERT_TRUE(
      Eventually([&] { return service_.Requests("key20").size() >= requests_before + 2; }, 60s));
  const std::string text = testing::ReadBytes(journal);
  EXPECT_EQ(text.find(waits), text.rfind(waits)) << text;

  holder.Stop(5s);
  ASSERT_TRUE(Eventually([&] { return !Exists(frei); }, 60s)) << testing::ReadBytes(journal);
  ASSERT_TRUE(Eventually([&] { return journal_holds("angenommen; wartete seit "); }, 30s))
      << testing::ReadBytes(journal);
  EXPECT_EQ(service_.Requests("key20").back().Field("dat"), "1;2026-12-24;belegt\r\n");
  EXPECT_TRUE(testing::ReadBytes(journal).starts_with("\xEF\xBB\xBF"));

  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
