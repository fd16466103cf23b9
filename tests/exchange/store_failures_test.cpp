// What becomes of received files when the download folder cannot take them,
// as a table, on every system (the same file runs under Wine): each booking
// ends up stored, held or waiting in the inbox, never lost, and reaches the
// download folder once it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/exchange/inbox.h"
#include "agent/exchange/known_folders.h"
#include "agent/state/journal.h"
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
  // "name=content" of each file that has reached `folder`, taken out of it
  // as the booking program takes them.
  static std::multiset<std::string> TakeArrived(const std::string& folder) {
    std::multiset<std::string> arrived;
    for (const std::string& name : platform::ListFolder(folder)) {
      if (!platform::FileExists(folder + name)) continue;
      arrived.insert(name + "=" + Read(folder + name));
      platform::EraseFile(folder + name);
    }
    return arrived;
  }
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  }
  static constexpr const char* kAnswer = "files=2&file1=a.txt&txt1=Buchung&file2=b.txt&txt2=Zweite";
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
  // The holding folder refuses when a file stands where it must be.
  const fs::path holding_blocker = root_ / "data" / kHoldingFolderName;
  int row = 0;
  for (const Case& c : cases) {
    // Every row whose download folder refuses runs once more with the
    // holding folder refusing too: then the booking waits in the inbox.
    for (const bool holding_refuses : {false, true}) {
      if (holding_refuses && !c.held) continue;
      SCOPED_TRACE(std::string(c.what) + (holding_refuses ? ", the holding folder refusing" : ""));
      const fs::path base = root_ / ("row" + std::to_string(++row));
      fs::create_directories(base);
      const std::string setting = Local(base) + sep + c.setting;
      std::string folder = setting;
      if (folder.back() != platform::FolderSeparator()) folder += platform::FolderSeparator();
      aConf->s("downloads", setting);
      if (std::string(c.what).find("vanished") != std::string::npos) {
        // Known to have existed: a first booking went there.
        fs::create_directories(base / "share");
        const StoreResult first = StoreReceivedFiles(
            ReceivedFilesOf(*QUERY_DECODE("files=1&file1=x.txt&txt1=X")), folder);
        ASSERT_EQ(first.written, 1);
      }
      c.break_it(base);
      if (holding_refuses) {
        fs::remove_all(holding_blocker);
        Write(holding_blocker, "kein Ordner");
      }
      const std::size_t journal_before = Read(FILEPATH + kJournalName).size();

      const std::optional<std::string> entry = AddToInbox(kAnswer);
      ASSERT_TRUE(entry);
      EXPECT_EQ(DownloadFolder(), folder);
      DownloadHousekeeping();
      const std::string holding = HoldingFolder();
      if (c.held) {
        EXPECT_FALSE(platform::FileExists(folder + "a.txt"));
        if (std::string(c.what).find("vanished") != std::string::npos) {
          EXPECT_FALSE(platform::FolderExists(folder)) << "not made again on the local disk";
        }
      }
      if (holding_refuses) {
        EXPECT_FALSE(platform::FileExists(holding + "a.txt"));
        EXPECT_EQ(InboxEntries(), std::vector<std::string>{*entry}) << "the answer waits whole";
        EXPECT_EQ(Read(*entry), kAnswer);
      } else {
        if (c.held) {
          EXPECT_EQ(Read(holding + "a.txt"), "Buchung");
        }
        EXPECT_TRUE(InboxEntries().empty()) << "held is safe: the entry goes";
      }
      // The booking program takes whatever arrives, so that a file stored
      // twice would show as a second arrival.
      std::multiset<std::string> arrived = TakeArrived(folder);
      if (holding_refuses) {
        // An entry a crash left is told too, once per file that waits, and
        // not again at every tick.
        const std::string told = Read(FILEPATH + kJournalName).substr(journal_before);
        EXPECT_EQ(Count(told, "wartet im Eingang"), 2 - arrived.size()) << told;
        DownloadHousekeeping();
        EXPECT_EQ(Read(FILEPATH + kJournalName).size(), journal_before + told.size());
      }

      c.mend_it(base);
      if (holding_refuses) fs::remove(holding_blocker);
      DownloadHousekeeping();
      arrived.merge(TakeArrived(folder));
      EXPECT_EQ(arrived, (std::multiset<std::string>{"a.txt=Buchung", "b.txt=Zweite"}))
          << "each booking stored exactly once";
      EXPECT_TRUE(platform::ListFolder(holding).empty());
      EXPECT_TRUE(InboxEntries().empty());
      EXPECT_EQ(Read(FILEPATH + kJournalName).find("verloren", journal_before), std::string::npos)
          << Read(FILEPATH + kJournalName).substr(journal_before);
      if (setting != folder) {
        EXPECT_FALSE(platform::FileExists(setting + "a.txt")) << "nothing beside the folder";
      }
    }
  }
}

TEST_F(StoreFailuresTest, AFolderThatExistedIsRememberedAcrossARestart) {
  const std::string sep(1, platform::FolderSeparator());
  const std::string share = Local(root_ / "share") + sep;
  fs::create_directories(root_ / "share");
  aConf->s("downloads", share);
  ASSERT_TRUE(AddToInbox("files=1&file1=a.txt&txt1=Erste"));
  DownloadHousekeeping();
  ASSERT_EQ(Read(share + "a.txt"), "Erste");
  EXPECT_NE(Read(FILEPATH + kKnownFoldersName).find(share), std::string::npos)
      << "recorded in the data folder";

  // A new start, after the share dropped off: only the data folder knows
  // that it existed.
  ForgetKnownFolders();
  fs::remove_all(root_ / "share");
  ASSERT_TRUE(AddToInbox("files=1&file1=b.txt&txt1=Zweite"));
  DownloadHousekeeping();
  EXPECT_FALSE(fs::exists(root_ / "share")) << "not made again on the local disk";
  EXPECT_EQ(Read(HoldingFolder() + "b.txt"), "Zweite");
  EXPECT_TRUE(InboxEntries().empty());

  // Back, another start later: delivered there.
  ForgetKnownFolders();
  fs::create_directories(root_ / "share");
  DownloadHousekeeping();
  EXPECT_EQ(Read(share + "b.txt"), "Zweite");
  EXPECT_TRUE(platform::ListFolder(HoldingFolder()).empty());

  // A folder never seen is still made at first use.
  ForgetKnownFolders();
  const std::string fresh = Local(root_ / "neu" / "Buchungen") + sep;
  aConf->s("downloads", fresh);
  ASSERT_TRUE(AddToInbox("files=1&file1=c.txt&txt1=Dritte"));
  DownloadHousekeeping();
  EXPECT_EQ(Read(fresh + "c.txt"), "Dritte");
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
