// The Windows build comes back after a crash: an access violation in the
// agent run leaves a minidump and a journal line, and its monitor starts the
// agent again; a close request ends both for good.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <vector>

#include "tests/wine/wine_fixture.h"
#include "tests/wine/wine_run.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class WineCrashTest : public WineAgentTest {
 protected:
  std::vector<std::string> Records(const std::string& ext) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(data_ + "absturz", error)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("absturz-") && name.ends_with(ext)) names.push_back(name);
    }
    return names;
  }
  std::string JournalText() const { return testing::ReadBytes(data_ + "journal.log"); }
  std::size_t Starts() const {
    const std::string journal = JournalText();
    std::size_t count = 0;
    for (std::size_t at = journal.find("gestartet"); at != std::string::npos;
         at = journal.find("gestartet", at + 1))
      ++count;
    return count;
  }
};

TEST_F(WineCrashTest, AnAccessViolationLeavesADumpAndTheAgentComesBack) {
  const std::string crasher = wine::WindowsFile("tests/windows/helpers/crash_agent_run.exe");
  if (!Exists(crasher)) GTEST_SKIP() << "no " << crasher;
  ConfigureForWindows();
  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));
  ASSERT_TRUE(Eventually([&] { return Starts() == 1 && SquareColour() == "00FFFF"; }, 60s))
      << SquareColour() << "\n"
      << JournalText();

  ASSERT_EQ(Wine({"wine", crasher}, 60), std::optional<int>(0)) << "no agent run under a monitor";
  ASSERT_TRUE(Eventually([&] { return Starts() == 2; }, 60s)) << JournalText();
  EXPECT_NE(JournalText().find("vorheriger Lauf unerwartet beendet: Ausnahme 0xC0000005"),
            std::string::npos)
      << JournalText();
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 60s)) << "the square is back";

  const std::vector<std::string> dumps = Records(".dmp");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(std::regex_match(dumps[0], std::regex("absturz-[0-9]{8}-[0-9]{6}\\.dmp")))
      << dumps[0];
  EXPECT_TRUE(testing::ReadBytes(data_ + "absturz/" + dumps[0]).starts_with("MDMP"))
      << "a minidump";
  const std::vector<std::string> texts = Records(".txt");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(testing::ReadBytes(data_ + "absturz/" + texts[0]).find("Ausnahme: 0xC0000005"),
            std::string::npos);

  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0) << "the monitor ends with its agent";
  EXPECT_EQ(Starts(), 2u);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
