// An answer that not even the inbox could take lives only in memory; the
// service will not send it again. At the end of the run it is written
// wherever it can still go, and what could go nowhere is named, file by
// file, for the journal.
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "agent/exchange/download.h"
#include "agent/exchange/folder_work.h"
#include "agent/exchange/inbox.h"
#include "platform/files.h"
#include "tests/exchange/exchange_fixture.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

class UnsavedAtQuitTest : public ExchangeTest {
 protected:
  // A file where the folder must be: nothing can be written below it,
  // whatever the rights of the user running the test.
  static void Block(const std::string& folder) {
    fs::remove_all(folder);
    ASSERT_TRUE(testing::WriteBytes(folder.substr(0, folder.size() - 1), "kein Ordner")) << folder;
  }
  static void Unblock(const std::string& folder) {
    const fs::path blocker = folder.substr(0, folder.size() - 1);
    if (fs::is_regular_file(blocker)) fs::remove(blocker);
  }
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& n : platform::ListFolder(folder)) names.insert(n);
    return names;
  }
  // The answer arrives while the inbox refuses: memory alone holds it.
  void ReceiveIntoMemory(const std::string& answer) {
    Block(InboxFolder());
    service_.QueueAnswer("key20", answer);
    LAST_DOWNLOAD = 0;
    DOWNLOAD(nullptr, &area_);
    ASSERT_TRUE(SERVER_OK);
    ASSERT_FALSE(DOWNLOAD_OK);
    ASSERT_TRUE(Names(downloads_).empty()) << "nothing is decoded before it is on disk";
  }
  std::string Holding() const { return FILEPATH + kHoldingFolderName + "/"; }

  // The second name is no plain file name: it is stored under another, and
  // named as the service gave it when it is lost.
  static constexpr const char* kAnswer =
      "agent=1&serial=4711&files=2&file1=a.txt&txt1=A&file2=buchung+10%3A15.txt&txt2=B";
};

TEST_F(UnsavedAtQuitTest, WhatMemoryHoldsIsWrittenWhereverItCanGoAndTheRestIsNamed) {
  const std::set<std::string> both = {"a.txt", "buchung 10_15.txt"};
  struct Case {
    const char* what;
    bool inbox, downloads, holding;  // which of them take files at the quit
    bool name_in_the_way;            // a folder stands in the download folder where a.txt goes
    std::string lost;                // what SaveUnsavedAtQuit names
    std::set<std::string> in_downloads, in_holding;
    std::size_t waiting;  // inbox entries left for the next start
  };
  const Case cases[] = {
      {"the inbox takes it again", true, true, true, false, "", both, {}, 0},
      {"the inbox takes it, no folder does", true, false, false, false, "", {}, {}, 1},
      {"only the download folder takes it", false, true, false, false, "", both, {}, 0},
      {"only the holding folder takes it", false, false, true, false, "", {}, both, 0},
      {"nothing takes it", false, false, false, false, " [a.txt] [buchung 10:15.txt]", {}, {}, 0},
      {"one goes nowhere", false, true, false, true, " [a.txt]", {"buchung 10_15.txt"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& folder : {InboxFolder(), Holding(), downloads_}) {
      Unblock(folder);
      fs::remove_all(folder);
    }
    ASSERT_TRUE(fs::create_directory(downloads_));
    ReceiveIntoMemory(kAnswer);

    if (c.inbox) Unblock(InboxFolder());
    if (!c.downloads) Block(downloads_);
    if (c.name_in_the_way) {
      ASSERT_TRUE(fs::create_directory(downloads_ + "a.txt"));
    }
    if (!c.holding) Block(Holding());
    EXPECT_EQ(SaveUnsavedAtQuit(), c.lost);

    std::set<std::string> in_downloads = Names(downloads_);
    in_downloads.erase(c.name_in_the_way ? "a.txt" : "");
    EXPECT_EQ(in_downloads, c.in_downloads);
    EXPECT_EQ(Names(Holding()), c.in_holding);
    for (const std::string& name : c.in_downloads)
      EXPECT_EQ(Read(downloads_ + name), name == "a.txt" ? "A" : "B");
    for (const std::string& name : c.in_holding)
      EXPECT_EQ(Read(Holding() + name), name == "a.txt" ? "A" : "B");
    const std::vector<std::string> entries = InboxEntries();
    ASSERT_EQ(entries.size(), c.waiting);
    if (c.waiting > 0) {
      EXPECT_EQ(Read(entries[0]), kAnswer) << "the whole answer, for the next start";
    }
    EXPECT_EQ(SaveUnsavedAtQuit(), "") << "memory holds nothing more";
  }
}

TEST_F(UnsavedAtQuitTest, AShareThatStoppedAnsweringLeavesEveryFileNamedAndMemoryKeepsThem) {
  ReceiveIntoMemory(kAnswer);
  // The folder thread hangs on a dead share until the test lets it go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ResetFolderWorkForTesting();
  ASSERT_FALSE(RunFolderWork([released] { released.wait(); }, std::chrono::milliseconds(1)));
  EXPECT_EQ(SaveUnsavedAtQuit(), " [a.txt] [buchung 10:15.txt]") << "not even tried: all of them";
  release.set_value();
  while (FolderWorkStuck()) std::this_thread::yield();

  // Nothing was dropped on the way: a quit that can write still writes it.
  Unblock(InboxFolder());
  EXPECT_EQ(SaveUnsavedAtQuit(), "");
  EXPECT_EQ(Read(downloads_ + "a.txt"), "A");
}

}  // namespace
}  // namespace kovalo
