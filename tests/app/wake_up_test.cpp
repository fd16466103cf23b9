// A resume or a new network makes the next tick exchange at once, and only
// once: through the sleep clock, the notices' own entry and, on Windows, the
// power broadcast (the login manager's signal: sleep_signal_test.cpp).
#include "agent/app/wake_up.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "agent/app/tick.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/wake_notices.h"
#include "tests/app/tick_clock.h"
#include "tests/support/toolkit.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kovalo {
namespace {

using namespace std::chrono_literals;

class WakeUpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::StartToolkit(); }

  void SetUp() override {
    ResetAgentState();
    AKN_ERRORS = Assoc::New();
    platform::SetClockForTesting([this] { return clock_.now; });
    platform::SetSleptClockForTesting([this] { return slept_; });
    SetCyclesForTesting({[this] { Download(); }, [this] { Upload(); }});
    ResetWakeUpForTesting();
  }
  void TearDown() override {
    SetCyclesForTesting({});
    platform::SetSleptClockForTesting({});
    platform::SetClockForTesting({});
    ResetWakeUpForTesting();
  }

  void Download() {
    download_ticks_.push_back(clock_.tick);
    last_download_seen_ = LAST_DOWNLOAD;
    LAST_DOWNLOAD = 1;  // any time stamp: what the real cycle's throttle keeps
    DOWNLOAD_OK = download_succeeds_;
  }
  void Upload() { UPLOAD_OK = true; }

  void Tick() { clock_.Tick(); }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  // A failed exchange and its attempt at once: the agent then waits out its
  // pause of 24 ticks. The tick is the one of that attempt.
  int FailAndStartWaiting() {
    download_succeeds_ = false;
    Tick();
    Tick();
    EXPECT_EQ(RETRY_COUNTER, 24);
    return clock_.tick;
  }

  // The ticks at which a download was asked for, from tick `from` on.
  std::vector<int> DownloadsFrom(int from) const {
    std::vector<int> ticks;
    for (int t : download_ticks_) {
      if (t >= from) ticks.push_back(t);
    }
    return ticks;
  }

  testing::TickClock clock_;
  std::chrono::milliseconds slept_{0};
  std::vector<int> download_ticks_;
  std::int64_t last_download_seen_ = -1;
  bool download_succeeds_ = true;
};

TEST_F(WakeUpTest, SleepSeenByTheClocksGivesOneAttemptAtTheNextTickThenTheUsualRhythm) {
  const int attempt = FailAndStartWaiting();
  Ticks(3);  // waiting
  slept_ += 2h;
  Tick();
  const int woken = clock_.tick;
  EXPECT_EQ(DownloadsFrom(attempt + 1), std::vector<int>{woken}) << "one attempt, at once";
  EXPECT_EQ(last_download_seen_, 0) << "not held back by the download's spacing";
  EXPECT_EQ(RETRY_COUNTER, 24) << "the attempt starts a fresh pause";

  Ticks(25);
  EXPECT_EQ(DownloadsFrom(attempt + 1), (std::vector<int>{woken, woken + 25}))
      << "then one attempt every 25 ticks";
}

TEST_F(WakeUpTest, OnlySleepOfSecondsCountsAndTheFirstLookTakesTheStartingPoint) {
  slept_ = 5h;  // slept before the agent started: not news
  const int attempt = FailAndStartWaiting();
  struct Case {
    std::chrono::milliseconds growth;
    bool wakes;
  };
  for (const Case& c : {Case{0ms, false}, Case{1999ms, false}, Case{2s, true}, Case{9h, true}}) {
    ResetWakeUpForTesting();
    RETRY_COUNTER = 10;
    const std::size_t before = download_ticks_.size();
    slept_ += c.growth;
    Tick();
    EXPECT_EQ(download_ticks_.size() - before, c.wakes ? 1u : 0u) << c.growth.count() << " ms";
  }
  EXPECT_GT(clock_.tick, attempt);
}

TEST_F(WakeUpTest, InNormalOperationTheDownloadIsNotHeldBack) {
  Tick();
  ASSERT_EQ(last_download_seen_, 0) << "first download";
  Tick();
  EXPECT_EQ(last_download_seen_, 1) << "the throttle's time stamp as the cycle left it";
  platform::NoteWakeNotice();
  Tick();
  EXPECT_EQ(last_download_seen_, 0) << "a wake clears the spacing of the download";
  EXPECT_EQ(RETRY_COUNTER, 0);
}

TEST_F(WakeUpTest, NoticesOfOneResumeFoldIntoOneAttemptAndAtMostOneMoreAfterThem) {
  const int attempt = FailAndStartWaiting();
  Ticks(2);
  // Power broadcast, sleep signal, clocks and addresses all before one tick.
  slept_ += 1h;
  for (int i = 0; i < 4; ++i) platform::NoteWakeNotice();
  Tick();
  const int woken = clock_.tick;
  // Addresses coming up one after another in the two ticks after it.
  platform::NoteWakeNotice();
  Tick();
  platform::NoteWakeNotice();
  Tick();
  Tick();
  const int late = clock_.tick;
  EXPECT_EQ(DownloadsFrom(attempt + 1), (std::vector<int>{woken, late}))
      << "the notices after the first attempt make one more, once its two ticks are over";

  Ticks(30);
  EXPECT_EQ(DownloadsFrom(attempt + 1), (std::vector<int>{woken, late, late + 25}))
      << "then the usual rhythm";
}

TEST_F(WakeUpTest, NoNoticeLeavesThePauseAlone) {
  const int attempt = FailAndStartWaiting();
  Ticks(24);
  Tick();
  EXPECT_EQ(DownloadsFrom(attempt + 1), std::vector<int>{attempt + 25});
}

#if defined(_WIN32)
// The power broadcast goes to the hidden top-level window of the session's
// notices, as the system sends it to every top-level window.
TEST_F(WakeUpTest, ResumeBroadcastToTheSessionWindowGivesOneAttempt) {
  HWND session = FindWindowW(L"KovaloSession", nullptr);
  ASSERT_NE(session, nullptr);
  const int attempt = FailAndStartWaiting();
  Tick();
  struct Case {
    WPARAM event;
    bool wakes;
  };
  for (const Case& c : {Case{PBT_APMSUSPEND, false}, Case{PBT_APMPOWERSTATUSCHANGE, false},
                        Case{PBT_APMRESUMEAUTOMATIC, true}, Case{PBT_APMRESUMESUSPEND, true}}) {
    ResetWakeUpForTesting();
    RETRY_COUNTER = 10;
    const std::size_t before = download_ticks_.size();
    EXPECT_EQ(SendMessageW(session, WM_POWERBROADCAST, c.event, 0), TRUE);
    Tick();
    EXPECT_EQ(download_ticks_.size() - before, c.wakes ? 1u : 0u) << "event " << c.event;
  }
  EXPECT_GT(clock_.tick, attempt);
}
#endif

}  // namespace
}  // namespace kovalo
