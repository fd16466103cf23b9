// What becomes of received files when the download folder cannot take them,
// as a table, on every system (the same file runs under Wine): each booking
// ends up stored, held or waiting in the inbox, never lost, and reaches the
// download folder once it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/exchange/inbox.h"
#include "agent/state/state.h"
#include "platform/files.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

class StoreFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("kovalo-store-" + std::to_string(random()));
    fs::create_directories(root_ / "data");
    ResetAgentState();
    FILEPATH = Local(root_ / "data") + platform::FolderSeparator();
    aConf = Assoc::New();
    AKN_ERRORS = Assoc::New();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  static std::string Local(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
  static std::string Read(const std::string& path) {
    std::string content;
    return platform::ReadWholeFile(path, content) ? content : "<" + path + " missing>";
  }
  static void Write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  fs::path root_;
};

TEST_F(StoreFailuresTest, EveryBookingIsStoredHeldOrWaitsAndArrivesOnceTheFolderTakesIt) {
  struct Case {
    const char* what;
    std::string setting;                            // the download folder as configured
    std::function<void(const fs::path&)> break_it;  // before the answer
    std::function<void(const fs::path&)> mend_it;   // afterwards
    bool held;                                      // the answer's files wait at first
  };
  const std::string sep(1, platform::FolderSeparator());
  const Case cases[] = {
      {"a folder that never existed", "neu" + sep + "unter" + sep, [](const fs::path&) {},
       [](const fs::path&) {}, false},
      {"a setting without its final separator", "ohne", [](const fs::path&) {},
       [](const fs::path&) {}, false},
      {"a file where a folder above should be", "laufwerk" + sep + "buchungen" + sep,
       [](const fs::path& root) { Write(root / "laufwerk", "kein Ordner"); },
       [](const fs::path& root) { fs::remove(root / "laufwerk"); }, true},
      {"a folder that existed and vanished (a share dropped off)", "share" + sep,
       [](const fs::path& root) { fs::remove_all(root / "share"); },
       [](const fs::path& root) { fs::create_directories(root / "share"); }, true},
      {"a folder in place of the booking's name", "voll" + sep,
       [](const fs::path& root) { fs::create_directories(root / "voll" / "a.txt"); },
       [](const fs::path& root) { fs::remove(root / "voll" / "a.txt"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string setting = Local(root_) + sep + c.setting;
    std::string folder = setting;
    if (folder.back() != platform::FolderSeparator()) folder += platform::FolderSeparator();
    aConf->s("downloads", setting);
    if (std::string(c.what).find("vanished") != std::string::npos) {
      // Known to have existed: a first booking went there.
      fs::create_directories(root_ / "share");
      const StoreResult first =
          StoreReceivedFiles(ReceivedFilesOf(*QUERY_DECODE("files=1&file1=x.txt&txt1=X")), folder);
      ASSERT_EQ(first.written, 1);
    }
    c.break_it(root_);

    const std::optional<std::string> entry = AddToInbox("files=1&file1=a.txt&txt1=Buchung");
    ASSERT_TRUE(entry);
    EXPECT_EQ(DownloadFolder(), folder);
    DownloadHousekeeping();
    const std::string holding = HoldingFolder();
    if (c.held) {
      EXPECT_EQ(Read(holding + "a.txt"), "Buchung");
      EXPECT_FALSE(platform::FileExists(folder + "a.txt"));
      if (std::string(c.what).find("vanished") != std::string::npos) {
        EXPECT_FALSE(platform::FolderExists(folder)) << "not made again on the local disk";
      }
    }
    EXPECT_TRUE(InboxEntries().empty()) << "held is safe: the entry goes";

    c.mend_it(root_);
    DownloadHousekeeping();
    EXPECT_EQ(Read(folder + "a.txt"), "Buchung");
    EXPECT_TRUE(platform::ListFolder(holding).empty());
    if (setting != folder) {
      EXPECT_FALSE(platform::FileExists(setting + "a.txt")) << "nothing beside the folder";
    }
  }
}

TEST_F(StoreFailuresTest, AFolderSettingThatIsNoFullPathIsNeverTakenAgainstTheWorkingFolder) {
  aConf->s("downloads", "Buchungen-relativ");
  ASSERT_TRUE(AddToInbox("files=1&file1=a.txt&txt1=Buchung"));
  DownloadHousekeeping();
  EXPECT_FALSE(fs::exists("Buchungen-relativ")) << "nothing in the folder the agent started in";
  EXPECT_EQ(Read(HoldingFolder() + "a.txt"), "Buchung");
  EXPECT_EQ(FILES_IN_DOWNLOAD(), 1) << "the held file waits";

  const std::string full = Local(root_ / "Buchungen") + platform::FolderSeparator();
  aConf->s("downloads", full);
  DownloadHousekeeping();
  EXPECT_EQ(Read(full + "a.txt"), "Buchung");
}

}  // namespace
}  // namespace kovalo
