// A folder that stops answering (a hard-mounted share gone dead) blocks the
// folder thread only: the tick goes on, says why, and does not pile up.
#include "agent/exchange/folder_work.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "agent/exchange/download.h"
#include "agent/exchange/upload.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tests/exchange/exchange_fixture.h"

namespace kovalo {
namespace {

// A folder call that returns only when the test lets it.
class Gate {
 public:
  // Entry is recorded before blocking, so WaitUntilEntered can tell that the folder thread is
  // really held here. Both flags stay set once set: a Wait that comes after Open returns at once,
  // and no wake-up can be missed.
  void Wait() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitUntilEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool entered_ = false;
};

class FolderWorkTest : public ExchangeTest {
 protected:
  // AbandonFolderWork makes later waits fail too, so each test starts from a reset state.
  void SetUp() override {
    ExchangeTest::SetUp();
    ResetFolderWorkForTesting();
  }
  void TearDown() override {
    // The gate must open before the loop, or the loop would spin for ever on work that cannot end.
    // Opening it a second time does no harm.
    gate_->Open();
    // The blocked work ends; later tests find the thread free.
    while (FolderWorkStuck()) std::this_thread::yield();
    ExchangeTest::TearDown();
  }
  // Blocks the folder thread as a dead share would.
  void BlockFolders() {
    // The work outlives the call that started it, so it holds its own share of the gate instead of
    // reaching through the fixture.
    const auto gate = gate_;
    // The 1 ms limit may run out before the thread has even begun the work; the wait on the next
    // line makes sure the thread is inside the gate before the test goes on.
    EXPECT_FALSE(RunFolderWork([gate] { gate->Wait(); }, std::chrono::milliseconds(1)));
    gate_->WaitUntilEntered();
  }
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(FolderWorkTest, WorkInTimeIsDoneAndWorkPastItsLimitHoldsNothingUp) {
  int done = 0;
  // Capturing a local by reference is right only because a true result means the work has
  // finished.
  EXPECT_TRUE(RunFolderWork([&] { ++done; }));
  EXPECT_EQ(done, 1);

  BlockFolders();
  EXPECT_TRUE(FolderWorkStuck());
  // Shared, not a plain local: were the refused work to run late after all, it would still write
  // to a live flag.
  const auto ran = std::make_shared<std::atomic<bool>>(false);
  EXPECT_FALSE(RunFolderWork([ran] { *ran = true; })) << "no second work behind a blocked one";
  gate_->Open();
  while (FolderWorkStuck()) std::this_thread::yield();
  EXPECT_FALSE(*ran) << "refused work never runs later";
  EXPECT_TRUE(RunFolderWork([ran] { *ran = true; }));
  EXPECT_TRUE(*ran);
}

TEST_F(FolderWorkTest, AQuitRequestEndsTheWaitAtOnce) {
  const auto gate = gate_;
  // Abandoning only after the gate was entered makes the quit hit a wait already under way, not
  // one about to start.
  std::thread quit([&] {
    gate->WaitUntilEntered();
    AbandonFolderWork();
  });
  // Without the quit this would wait the whole (long) limit.
  EXPECT_FALSE(RunFolderWork([gate] { gate->Wait(); }, std::chrono::hours(1)));
  // The gate is still shut here, so the false result came from the quit and not from finished
  // work. The thread must be joined before its object goes, or the program would be terminated.
  quit.join();
  EXPECT_FALSE(RunFolderWork([] {})) << "and every later wait";
}

TEST_F(FolderWorkTest, ADownloadBehindABlockedFolderAsksNothingAndShowsWhy) {
  BlockFolders();
  // Queued once and left unused by both blocked cycles; the cycle after the gate opens is the one
  // that fetches it.
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=a.txt&txt1=A");
  LAST_DOWNLOAD = 0;
  DOWNLOAD(nullptr, &area_);
  EXPECT_TRUE(service_.Requests("key20").empty()) << "an answer now could not be stored";
  EXPECT_FALSE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours, std::vector<int>{3});
  EXPECT_NE(MELDUNGSTEXT.find("antwortet nicht"), std::string::npos) << MELDUNGSTEXT;
  // Makes the cycle due again, since a second blocked cycle has to run for the single journal line
  // to prove anything.
  LAST_DOWNLOAD = 0;
  DOWNLOAD(nullptr, &area_);
  const std::vector<std::string> journal = JournalLines();
  ASSERT_EQ(journal.size(), 1u) << "one line per stretch, not per tick";
  EXPECT_NE(journal[0].find("antwortet nicht"), std::string::npos);

  gate_->Open();
  while (FolderWorkStuck()) std::this_thread::yield();
  LAST_DOWNLOAD = 0;
  DOWNLOAD(nullptr, &area_);
  EXPECT_EQ(Read(downloads_ + "a.txt"), "A");
  EXPECT_TRUE(DOWNLOAD_OK);
}

TEST_F(FolderWorkTest, AnUploadBehindABlockedFolderIsNeitherSentNorTouched) {
  const std::string frei = FILEPATH + "frei.txt";
  ASSERT_TRUE(testing::WriteBytes(frei, "Belegung"));
  BlockFolders();
  UPLOAD_SUB(nullptr, &area_, frei, 1, "agup");
  EXPECT_TRUE(service_.Requests("key20").empty());
  EXPECT_FALSE(UPLOAD_OK);
  EXPECT_EQ(area_.colours, std::vector<int>{3});
  EXPECT_NE(MELDUNGSTEXT.find("antwortet nicht"), std::string::npos) << MELDUNGSTEXT;
  EXPECT_EQ(Read(frei), "Belegung");

  gate_->Open();
  while (FolderWorkStuck()) std::this_thread::yield();
  service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
  UPLOAD_SUB(nullptr, &area_, frei, 1, "agup");
  // An assertion that ends the test, because the next line reads element 0.
  ASSERT_EQ(service_.Requests("key20").size(), 1u);
  EXPECT_EQ(service_.Requests("key20")[0].Field("dat"), "Belegung");
  EXPECT_FALSE(platform::FileExists(frei)) << "accepted, so gone";
  EXPECT_TRUE(UPLOAD_OK);
}

}  // namespace
}  // namespace kovalo
