// What a crash left in the download and holding folders: the download cycle
// removes the agent's own old temporary files before it counts or writes,
// and nothing else.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "agent/exchange/download.h"
#include "platform/files.h"
#include "tests/exchange/exchange_fixture.h"

namespace kovalo {
namespace {

class LeftoversTest : public ExchangeTest {
 protected:
  // As a tick runs it: what waits first, then the cycle.
  void Run() {
    DownloadHousekeeping();
    LAST_DOWNLOAD = 0;
    DOWNLOAD(nullptr, &area_);
  }
  static void Put(const std::string& path, int age_seconds) {
    ASSERT_TRUE(testing::WriteBytes(path, "scrap"));
    struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - age_seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  static bool Exists(const std::string& path) { return platform::FileExists(path); }
  std::string Holding() const { return FILEPATH + kHoldingFolderName + "/"; }
};

TEST_F(LeftoversTest, OldTemporaryFilesGoBeforeTheCycleAndEverythingElseStays) {
  mkdir(Holding().c_str(), 0700);
  // Two minutes is old enough to be swept and five seconds is not; the limit lies somewhere
  // between.
  Put(downloads_ + ".kovalo-tmp-Crashed1", 120);
  Put(Holding() + ".kovalo-tmp-Crashed2", 120);
  Put(downloads_ + ".kovalo-tmp-Running1", 5);  // another write may still be under way
  // An hour old and beginning with a dot, but without the agent's prefix, so neither age nor the
  // dot may be reason enough to delete it.
  Put(downloads_ + ".buchung_01.txt.bak", 3600);
  Put(downloads_ + "buchung_01.txt", 3600);
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=neu.txt&txt1=N");
  Run();

  EXPECT_FALSE(Exists(downloads_ + ".kovalo-tmp-Crashed1"));
  EXPECT_FALSE(Exists(Holding() + ".kovalo-tmp-Crashed2"));
  EXPECT_TRUE(Exists(downloads_ + ".kovalo-tmp-Running1"));
  EXPECT_TRUE(Exists(downloads_ + ".buchung_01.txt.bak"));
  EXPECT_EQ(Read(downloads_ + "buchung_01.txt"), "scrap");
  EXPECT_EQ(Read(downloads_ + "neu.txt"), "N");
  EXPECT_TRUE(DOWNLOAD_OK);
  const auto requests = service_.Requests("key20");
  ASSERT_EQ(requests.size(), 1u);
  // The one counted file is buchung_01.txt. The new file arrives after the request, so it is not
  // included.
  EXPECT_NE(requests[0].raw.find("&unread=1"), std::string::npos)
      << "files beginning with a dot are not counted: " << requests[0].raw;
}

TEST_F(LeftoversTest, AHeldFileWhoseNameBeginsWithADotIsDeliveredAllTheSame) {
  mkdir(Holding().c_str(), 0700);
  ASSERT_TRUE(testing::WriteBytes(Holding() + ".buchung.txt", "held"));
  // It has to be young: an old one would be swept before the delivery, and the test would not show
  // that delivery passes over temporary files.
  Put(Holding() + ".kovalo-tmp-Running2", 5);
  Run();
  EXPECT_EQ(Read(downloads_ + ".buchung.txt"), "held");
  // Delivery moves the file; a copy left behind would be delivered again by the next cycle.
  EXPECT_FALSE(Exists(Holding() + ".buchung.txt"));
  EXPECT_FALSE(Exists(downloads_ + ".kovalo-tmp-Running2")) << "a temporary file is no booking";
  EXPECT_TRUE(Exists(Holding() + ".kovalo-tmp-Running2"));
}

}  // namespace
}  // namespace kovalo
