#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Every test leaves the timer stopped for the next one.
class Timer : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SetTimerEvent(0, [] {});
  }
};

TEST_F(Timer, RunsRepeatedlyFirstOneIntervalAfterTheCall) {
  std::atomic<int> runs{0};
  std::atomic<Clock::rep> first_run{0};
  const auto start = Clock::now();
  platform::SetTimerEvent(10, [&] {  // every 100 ms
    if (runs++ == 0) first_run = (Clock::now() - start).count();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(runs.load(), 0) << "ran before one interval had passed";
  std::this_thread::sleep_for(500ms);
  EXPECT_GE(Clock::duration(first_run.load()), 95ms);
  EXPECT_GE(runs.load(), 2);
  EXPECT_LE(runs.load(), 6);
}

TEST_F(Timer, ZeroStopsFurtherRuns) {
  std::atomic<int> runs{0};
  platform::SetTimerEvent(2, [&] { ++runs; });
  std::this_thread::sleep_for(100ms);
  platform::SetTimerEvent(0, [&] { ++runs; });
  const int after_stop = runs.load();
  EXPECT_GT(after_stop, 0);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(runs.load(), after_stop);
}

TEST_F(Timer, ReplacingWaitsForTheRunInProgress) {
  std::promise<void> started;
  std::atomic<bool> finished{false};
  std::atomic<bool> once{false};
  platform::SetTimerEvent(1, [&] {
    if (once.exchange(true)) return;
    started.set_value();
    std::this_thread::sleep_for(300ms);
    finished = true;
  });
  started.get_future().wait();
  std::atomic<int> new_runs{0};
  platform::SetTimerEvent(1, [&] { ++new_runs; });
  EXPECT_TRUE(finished.load()) << "returned while the old block was still running";
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (new_runs.load() == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(10ms);
  EXPECT_GT(new_runs.load(), 0) << "the new block runs after the replacement";
  // Stopped while the block's locals are still there.
  platform::SetTimerEvent(0, [] {});
}

TEST_F(Timer, StoppingWhileTheBlockWaitsOnAThirdPartyDoesNotDeadlock) {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::promise<void> waiting;
  std::atomic<bool> once{false};
  platform::SetTimerEvent(1, [&] {
    if (once.exchange(true)) return;
    waiting.set_value();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return released; });
  });
  waiting.get_future().wait();
  std::thread third([&] {
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  });
  auto stop = std::async(std::launch::async, [] { platform::SetTimerEvent(0, [] {}); });
  EXPECT_EQ(stop.wait_for(5s), std::future_status::ready);
  third.join();
}

TEST_F(Timer, RunsNeverOverlapAndSlowRunsDelayTheNext) {
  std::atomic<int> inside{0}, most_inside{0}, runs{0};
  platform::SetTimerEvent(1, [&] {  // every 10 ms, each run 40 ms long
    int now = ++inside;
    int seen = most_inside.load();
    while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(40ms);
    --inside;
    ++runs;
  });
  std::this_thread::sleep_for(430ms);
  platform::SetTimerEvent(0, [] {});
  EXPECT_EQ(most_inside.load(), 1);
  EXPECT_GE(runs.load(), 4);
  EXPECT_LE(runs.load(), 11) << "missed runs were made up in a burst";
}

TEST_F(Timer, CallsFromSeveralThreadsLeaveOneRepetition) {
  std::atomic<int> a{0}, b{0};
  std::thread one([&] { platform::SetTimerEvent(2, [&] { ++a; }); });
  std::thread two([&] { platform::SetTimerEvent(2, [&] { ++b; }); });
  one.join();
  two.join();
  // The block replaced second may have run before it was replaced (a busy
  // machine lets the first call's repetition start); from now on only one
  // of them may run.
  std::this_thread::sleep_for(50ms);
  const int a_before = a.load(), b_before = b.load();
  std::this_thread::sleep_for(200ms);
  platform::SetTimerEvent(0, [] {});
  EXPECT_TRUE((a.load() > a_before) != (b.load() > b_before))
      << a_before << "->" << a.load() << " " << b_before << "->" << b.load();
}

TEST_F(Timer, ABlockThatThrowsDoesNotEndTheTimer) {
  std::atomic<int> runs{0};
  platform::SetTimerEvent(2, [&] {
    ++runs;
    throw 1;
  });
  std::this_thread::sleep_for(150ms);
  EXPECT_GE(runs.load(), 2);
}

TEST_F(Timer, TheBlockMayStopItsOwnTimer) {
  std::atomic<int> runs{0};
  platform::SetTimerEvent(2, [&] {
    ++runs;
    platform::SetTimerEvent(0, [] {});
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
