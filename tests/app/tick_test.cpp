// The tick's modes, retry rhythm and notification display time, with the
// cycles and the clock replaced.
#include "agent/app/tick.h"

#include <gtest/gtest.h>

#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "tests/support/toolkit.h"

namespace kovalo {
namespace {

// Drives TIMER by hand on a clock that moves only when a test says so. The two cycles are replaced
// by counters that report the success or failure a test has chosen, so the counts show at which
// ticks the agent attempted an exchange.
class TickTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::StartToolkit(); }

  void SetUp() override {
    ResetAgentState();
    AKN_ERRORS = Assoc::New();
    platform::SetClockForTesting([this] { return now_; });
    SetCyclesForTesting({[this] { Download(); }, [this] { Upload(); }});
  }
  void TearDown() override {
    SetCyclesForTesting({});
    platform::SetClockForTesting({});
  }

  // Appends message_ at each run, so a test that wants a single notification clears message_ after
  // the first tick.
  void Download() {
    ++downloads_;
    DOWNLOAD_OK = download_succeeds_;
    MELDUNGSTEXT += message_;
  }
  void Upload() {
    ++uploads_;
    UPLOAD_OK = upload_succeeds_;
  }
  void Tick(int seconds_later = 5) {
    now_.second += seconds_later;
    // Seconds carry into minutes but minutes not into hours: from 10:00:00 a test has to stay
    // below one hour, or 720 default ticks.
    while (now_.second >= 60) {
      now_.second -= 60;
      ++now_.minute;
    }
    TIMER(nullptr, nullptr);
    // Window work queued by the tick has to be done before a test looks at the box.
    platform::gui::FlushQueuedOperations();
  }
  bool BoxShown() const { return oQQBOX && oQQBOX->Exists() && oQQBOX->IsVisible(); }

  platform::LocalDateTime now_{2026, 12, 16, 10, 0, 0};
  int downloads_ = 0;
  int uploads_ = 0;
  bool download_succeeds_ = true;
  bool upload_succeeds_ = true;
  std::string message_;
};

TEST_F(TickTest, NormalTicksRunBothCyclesAndKeepTheCounterAtZero) {
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(downloads_, 3);
  EXPECT_EQ(uploads_, 3);
  EXPECT_EQ(RETRY_COUNTER, 0);
}

TEST_F(TickTest, HousekeepingRunsAtEveryTickAndWhatMovedOnEndsTheRetryPause) {
  int housekeeping = 0;
  bool moved = false;
  SetCyclesForTesting({[this] { Download(); }, [this] { Upload(); },
                       [&] {
                         ++housekeeping;
                         return moved;
                       }});
  download_succeeds_ = false;
  Tick();  // fails
  Tick();  // the immediate attempt; the pause begins
  ASSERT_EQ(downloads_, 2);
  // Two ticks so far and five here make the seven housekeeping runs, while the downloads stay at
  // two.
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(downloads_, 2) << "pausing";
  EXPECT_EQ(housekeeping, 7) << "whatever the rhythm says";

  // Held files went out, or room came back: the attempt comes at this tick.
  moved = true;
  download_succeeds_ = true;
  Tick();
  EXPECT_EQ(downloads_, 3);
  moved = false;
  Tick();
  EXPECT_EQ(downloads_, 4) << "and the usual rhythm after it";
}

TEST_F(TickTest, FailureGivesOneAttemptAtOnceThenOneEveryTwentyFiveTicks) {
  download_succeeds_ = false;
  Tick();  // normal tick that fails
  ASSERT_EQ(downloads_, 1);
  EXPECT_EQ(RETRY_COUNTER, 0) << "a normal tick leaves the counter at 0";

  // A non-zero stamp that the replaced download never touches, so a 0 afterwards comes from the
  // tick itself.
  LAST_DOWNLOAD = 12345;
  Tick();  // the immediate attempt
  EXPECT_EQ(downloads_, 2);
  EXPECT_EQ(RETRY_COUNTER, 24);
  EXPECT_EQ(LAST_DOWNLOAD, 0) << "the attempt is not held back by the spacing";

  // The counter falls from 24 to 0 here without an attempt; attempts thus come at ticks 2 and 27,
  // 25 apart.
  for (int i = 0; i < 24; ++i) Tick();
  EXPECT_EQ(downloads_, 2) << "24 waiting ticks";
  EXPECT_EQ(RETRY_COUNTER, 0);

  Tick();
  EXPECT_EQ(downloads_, 3) << "the 25th tick attempts again";
  EXPECT_EQ(uploads_, 3);
}

TEST_F(TickTest, SuccessfulAttemptReturnsToNormalTicks) {
  // A failed upload alone is enough to leave the normal rhythm.
  upload_succeeds_ = false;
  Tick();
  upload_succeeds_ = true;
  Tick();  // attempt succeeds
  EXPECT_EQ(uploads_, 2);
  Tick();
  Tick();
  EXPECT_EQ(uploads_, 4);
}

TEST_F(TickTest, ResetErrorMakesTheNextTickAttempt) {
  download_succeeds_ = false;
  Tick();
  Tick();
  Tick();
  ASSERT_EQ(downloads_, 2);
  ASSERT_EQ(RETRY_COUNTER, 23);
  // Without this the pause would last 23 more ticks.
  RETRY_COUNTER = 0;  // "Reset Error"
  Tick();
  EXPECT_EQ(downloads_, 3);
}

TEST_F(TickTest, BoxOpensWithTheTextAndClosesAfterMoreThanFourSeconds) {
  message_ = "Kein Zugriff";
  Tick();
  message_.clear();
  ASSERT_TRUE(BoxShown());
  EXPECT_TRUE(MELDUNGSTEXT.empty());
  EXPECT_GT(MELDEZEIT, 0);

  // The box opened at 10:00:05: at 10:00:09 it is 4 s old and stays, at 10:00:10 it is 5 s old and
  // closes.
  Tick(4);
  EXPECT_TRUE(BoxShown()) << "exactly 4 s is not more than 4 s";
  Tick(1);
  EXPECT_FALSE(BoxShown());
  EXPECT_EQ(MELDEZEIT, 0);
}

TEST_F(TickTest, ClockSetBackStillClosesTheBox) {
  message_ = "x";
  Tick();
  message_.clear();
  ASSERT_TRUE(BoxShown());
  // The box's age is now minus one hour; a bare check for more than 4 s would keep it open until
  // the clock caught up.
  now_.hour -= 1;
  Tick(0);
  EXPECT_FALSE(BoxShown());
}

TEST_F(TickTest, NoTextOpensNoBoxButALineBreakDoes) {
  Tick();
  EXPECT_FALSE(BoxShown());
  message_ = "\r\n";
  Tick();
  EXPECT_TRUE(BoxShown());
}

}  // namespace
}  // namespace kovalo
