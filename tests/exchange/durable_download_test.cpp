// A booking the service has sent is never lost: the answer is on disk before
// anything is taken from it, a replay after a crash stores each file exactly
// once, and what no folder takes waits until one does.
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/exchange/inbox.h"
#include "agent/exchange/room.h"
#include "platform/files.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/support/hostile_peer.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

class DurableDownloadTest : public ExchangeTest {
 protected:
  // As a tick runs it: what waits first, then the cycle.
  void Tick() {
    DownloadHousekeeping();
    LAST_DOWNLOAD = 0;
    DOWNLOAD(nullptr, &area_);
  }
  static std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const std::string& n : platform::ListFolder(folder)) names.insert(n);
    return names;
  }
  static void Put(const std::string& path, const std::string& content) {
    ASSERT_TRUE(testing::WriteBytes(path, content)) << path;
  }
  std::string Holding() const { return FILEPATH + kHoldingFolderName + "/"; }
  std::size_t Requests() { return service_.Requests("key20").size(); }

  static constexpr const char* kTwoFiles =
      "agent=1&serial=4711&files=2&file1=a.txt&txt1=A&file2=b.txt&txt2=B";
};

TEST_F(DurableDownloadTest, AnAnswerIsInTheInboxUntilItsFilesAreStored) {
  // The files go and the entry with them; what the cycle decodes came from
  // disk, not from a copy that a crash would take along.
  service_.QueueAnswer("key20", kTwoFiles);
  Tick();
  EXPECT_EQ(Read(downloads_ + "a.txt"), "A");
  EXPECT_EQ(Read(downloads_ + "b.txt"), "B");
  EXPECT_TRUE(InboxEntries().empty());
  EXPECT_TRUE(DOWNLOAD_OK);
}

// What a crash leaves at each step of a delivery, and what the next start
// makes of it: every booking in the download folder exactly once.
TEST_F(DurableDownloadTest, AReplayAfterACrashAtAnyStepStoresEachFileExactlyOnce) {
  struct Case {
    const char* step;
    std::set<std::size_t> recorded;   // progress on disk at the crash
    std::set<std::string> in_folder;  // files already renamed into place
    std::set<std::string> consumed;   // taken by the booking program since
    std::set<std::string> expected;   // in the download folder afterwards
  };
  const Case cases[] = {
      {"after the inbox write", {}, {}, {}, {"a.txt", "b.txt"}},
      {"between write and rename", {}, {}, {}, {"a.txt", "b.txt"}},
      {"between rename and the inbox update", {}, {"a.txt", "b.txt"}, {}, {"a.txt", "b.txt"}},
      {"after the progress record, file taken since", {0}, {"a.txt"}, {"a.txt"}, {"b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fs::remove_all(downloads_);
    fs::remove_all(InboxFolder());
    mkdir(downloads_.c_str(), 0700);
    const std::optional<std::string> entry = AddToInbox(kTwoFiles);
    ASSERT_TRUE(entry);
    if (std::string(c.step) == "between write and rename")
      Put(downloads_ + ".kovalo-tmp-Crashed1", "A");  // complete, never renamed
    for (const std::string& name : c.in_folder) Put(downloads_ + name, name == "a.txt" ? "A" : "B");
    if (!c.recorded.empty()) {
      ASSERT_TRUE(RecordInboxProgress(*entry, c.recorded));
    }
    for (const std::string& name : c.consumed) fs::remove(downloads_ + name);

    EXPECT_TRUE(DownloadHousekeeping()) << "the replay moved something on";
    std::set<std::string> found = Names(downloads_);
    found.erase(".kovalo-tmp-Crashed1");  // rebuilt from the inbox; swept with age
    EXPECT_EQ(found, c.expected);
    for (const std::string& name : c.expected)
      EXPECT_EQ(Read(downloads_ + name), name == "a.txt" ? "A" : "B");
    EXPECT_TRUE(InboxEntries().empty());
    EXPECT_TRUE(Names(InboxFolder()).empty()) << "no progress record left behind";
  }
  EXPECT_EQ(Requests(), 0u) << "a replay asks the service nothing";
}

TEST_F(DurableDownloadTest, AnAnswerTheInboxCannotTakeStaysInMemoryUntilItCan) {
  // A file where the inbox folder should be: the inbox cannot be written.
  Put(InboxFolder().substr(0, InboxFolder().size() - 1), "kein Ordner");
  service_.QueueAnswer("key20", kTwoFiles);
  Tick();
  EXPECT_FALSE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours.back(), 3) << "the fault colour while the answer is only in memory";
  EXPECT_TRUE(Names(downloads_).empty()) << "nothing is decoded before it is on disk";
  EXPECT_NE(MELDUNGSTEXT.find("nicht gesichert"), std::string::npos) << MELDUNGSTEXT;

  // While it waits, the service is not asked again.
  Tick();
  EXPECT_EQ(Requests(), 1u);
  EXPECT_TRUE(Names(downloads_).empty());

  ASSERT_TRUE(fs::remove(InboxFolder().substr(0, InboxFolder().size() - 1)));
  EXPECT_TRUE(DownloadHousekeeping());
  EXPECT_EQ(Read(downloads_ + "a.txt"), "A");
  EXPECT_EQ(Read(downloads_ + "b.txt"), "B");
  EXPECT_TRUE(InboxEntries().empty());
}

// An answer left in the inbox whose files neither folder takes keeps the
// square in the fault colour, even while the service answers well with
// nothing new; once a folder takes them, all is well again.
TEST_F(DurableDownloadTest, AnAnswerWaitingInTheInboxIsAFaultUntilItsFilesAreStored) {
  fs::remove_all(downloads_);
  Put(downloads_.substr(0, downloads_.size() - 1), "kein Ordner");
  Put(Holding().substr(0, Holding().size() - 1), "kein Ordner");
  ASSERT_TRUE(AddToInbox(kTwoFiles));
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=0");
  Tick();
  EXPECT_FALSE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours.back(), 3);
  EXPECT_EQ(InboxEntries().size(), 1u);
  EXPECT_NE(Read(FILEPATH + "download.log").find("warten im Eingang"), std::string::npos);

  ASSERT_TRUE(fs::remove(downloads_.substr(0, downloads_.size() - 1)));
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=0");
  Tick();
  EXPECT_EQ(Read(downloads_ + "a.txt"), "A");
  EXPECT_EQ(Read(downloads_ + "b.txt"), "B");
  EXPECT_TRUE(InboxEntries().empty());
  EXPECT_TRUE(DOWNLOAD_OK);
}

TEST_F(DurableDownloadTest, AFolderThatExistedAndVanishedIsNotMadeAgain) {
  // A share mounted below a folder outside the data folder.
  testing::TempFolder share;
  const std::string mounted = share.Path() + "/Buchungen/";
  ASSERT_EQ(mkdir(mounted.c_str(), 0700), 0);
  aConf->s("downloads", mounted);
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=a.txt&txt1=A");
  Tick();
  EXPECT_EQ(Read(mounted + "a.txt"), "A");

  // The share drops off.
  fs::remove_all(mounted);
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=b.txt&txt1=B");
  Tick();
  EXPECT_FALSE(fs::exists(mounted)) << "not made again on the local disk";
  EXPECT_EQ(Read(Holding() + "b.txt"), "B");
  EXPECT_FALSE(DOWNLOAD_OK);
  EXPECT_NE(Read(FILEPATH + "download.log").find("Ordner nicht erreichbar"), std::string::npos);

  // Back: delivered at the next tick, without waiting for a request.
  ASSERT_EQ(mkdir(mounted.c_str(), 0700), 0);
  EXPECT_TRUE(DownloadHousekeeping());
  EXPECT_EQ(Read(mounted + "b.txt"), "B");
  EXPECT_TRUE(Names(Holding()).empty());

  // A folder that never existed is still made at first use.
  aConf->s("downloads", share.Path() + "/neu/");
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=c.txt&txt1=C");
  Tick();
  EXPECT_EQ(Read(share.Path() + "/neu/c.txt"), "C");
}

TEST_F(DurableDownloadTest, AHeldFileNeverReplacesANewerFileOfTheSameName) {
  mkdir(Holding().c_str(), 0700);
  Put(Holding() + "buchung.txt", "alt");
  // Newer than the held copy: written after it.
  Put(downloads_ + "buchung.txt", "neu");
  struct timespec older[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (Holding() + "buchung.txt").c_str(), older, 0), 0);
  EXPECT_TRUE(DownloadHousekeeping());
  EXPECT_EQ(Read(downloads_ + "buchung.txt"), "neu");
  EXPECT_EQ(Read(downloads_ + "buchung (2).txt"), "alt");
  EXPECT_TRUE(Names(Holding()).empty());

  // A held file newer than the one in the folder replaces it, as a fresh
  // download would.
  Put(Holding() + "frisch.txt", "neu");
  Put(downloads_ + "frisch.txt", "alt");
  ASSERT_EQ(utimensat(AT_FDCWD, (downloads_ + "frisch.txt").c_str(), older, 0), 0);
  EXPECT_TRUE(DownloadHousekeeping());
  EXPECT_EQ(Read(downloads_ + "frisch.txt"), "neu");
  EXPECT_FALSE(fs::exists(downloads_ + "frisch (2).txt"));
}

TEST_F(DurableDownloadTest, AnAnswerCutOffIsKeptRawAndNothingOfItIsDecoded) {
  // The whole answer, then the connection ends although more was announced:
  // the service counts its files as handed out.
  testing::HostilePeer peer("/sized?bytes=300&announce=500");
  ASSERT_TRUE(peer.Running());
  setenv("KOVALO_SERVICE_URL", peer.BaseUrl().c_str(), 1);
  Tick();
  EXPECT_FALSE(SERVER_OK);
  EXPECT_TRUE(Names(downloads_).empty()) << "never decoded into the download folder";
  const std::string kept = Holding() + kIncompleteFolderName + "/";
  const std::set<std::string> files = Names(kept);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Read(kept + *files.begin()), std::string(300, 'y'));
  const std::vector<std::string> journal = JournalLines();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal[0], "Download unvollst\xE4ndige Antwort, 300 Bytes, aufbewahrt in [" + kept +
                            *files.begin() + "]");
  EXPECT_EQ(FILES_IN_DOWNLOAD(), 0) << "the kept answer is no booking waiting";
  EXPECT_TRUE(DownloadHousekeeping() == false) << "nor delivered as one";
  EXPECT_TRUE(Names(downloads_).empty());
}

TEST_F(DurableDownloadTest, DeliveriesIntoAFolderInAnyScriptAreJournalledWithItsName) {
  const std::string cyrillic = FILEPATH + "\xD0\x91\xD1\x80\xD0\xBE\xD0\xBD\xD0\xB8/";  // Брони
  aConf->s("downloads", cyrillic);
  mkdir(Holding().c_str(), 0700);
  Put(Holding() + "buchung.txt", "B");
  EXPECT_TRUE(DownloadHousekeeping());
  EXPECT_EQ(Read(cyrillic + "buchung.txt"), "B");
  const std::string journal = Read(FILEPATH + kJournalName);
  EXPECT_NE(
      journal.find("zugestellt: [buchung.txt] aus [" + Holding() + "] nach [" + cyrillic + "]"),
      std::string::npos)
      << "the journal is UTF-8 and keeps every letter: " << journal;
}

// A small file system of its own, full on demand. Needs the right to mount.
class FullDiskTest : public DurableDownloadTest {
 protected:
  void SetUp() override {
    DurableDownloadTest::SetUp();
    disk_ = FILEPATH + "disk/";
    ASSERT_EQ(mkdir(disk_.c_str(), 0700), 0);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=48m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
    DurableDownloadTest::TearDown();
  }
  void Fill() {
    // Whatever fits; the write that no longer fits ends it.
    std::string block(1 << 16, 'x');
    int n = 0;
    while (testing::WriteBytes(disk_ + "fill" + std::to_string(n), block)) ++n;
    fs::remove(disk_ + "fill" + std::to_string(n));
  }
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, NoRoomNoRequestAndAskingResumesWithinATickOfRoomComingBack) {
  aConf->s("downloads", disk_);
  Fill();
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=a.txt&txt1=A");
  Tick();
  EXPECT_EQ(Requests(), 0u) << "the service keeps the files until there is room";
  EXPECT_FALSE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours.back(), 3);
  EXPECT_NE(MELDUNGSTEXT.find("kein Platz auf [" + disk_ + "]"), std::string::npos) << MELDUNGSTEXT;
  EXPECT_NE(Read(FILEPATH + "download.log").find("kein Platz auf"), std::string::npos);
  const std::vector<std::string> journal = JournalLines();
  ASSERT_FALSE(journal.empty());
  EXPECT_NE(journal.back().find("kein Platz auf"), std::string::npos);
  EXPECT_TRUE(ROOM_WAITING);

  for (int n = 0; fs::remove(disk_ + "fill" + std::to_string(n)); ++n) {
  }
  EXPECT_TRUE(DownloadHousekeeping()) << "room is back: the next attempt comes now";
  LAST_DOWNLOAD = 0;
  DOWNLOAD(nullptr, &area_);
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(Read(disk_ + "a.txt"), "A");
  EXPECT_TRUE(DOWNLOAD_OK);
}

TEST_F(FullDiskTest, ABookingLargerThanTheRoomLeftIsHeldAndDeliveredOnceThereIsRoom) {
  aConf->s("downloads", disk_);
  // Some room, but not for this answer.
  const std::string big(3 << 20, 'b');
  Fill();
  fs::remove(disk_ + "fill0");
  fs::remove(disk_ + "fill1");
  std::string answer = "agent=1&serial=4711&files=1&file1=gross.txt&txt1=" + big;
  const StoreResult stored = WriteReceivedFiles(*QUERY_DECODE(answer), disk_);
  EXPECT_EQ(stored.written, 0);
  EXPECT_EQ(stored.held, 1);
  EXPECT_EQ(stored.cause, "Datentr\xE4ger voll");
  EXPECT_TRUE(Names(disk_).count("gross.txt") == 0);
  for (int n = 0; fs::remove(disk_ + "fill" + std::to_string(n)) || n < 2; ++n) {
  }
  EXPECT_TRUE(DownloadHousekeeping());
  EXPECT_EQ(Read(disk_ + "gross.txt"), big);
}

}  // namespace
}  // namespace kovalo
