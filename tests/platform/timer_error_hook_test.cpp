// A run of the timer's block that throws: the hook hears what it was, on the
// worker thread, and the runs go on.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"

using namespace std::chrono_literals;

namespace {

TEST(TimerErrorHook, HearsEachFailedRunAndTheRunsGoOn) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> heard;
  std::vector<std::thread::id> hook_threads;
  std::thread::id block_thread;
  int runs = 0;
  platform::SetTimerErrorHook([&](const std::string& what) {
    std::lock_guard lock(mutex);
    heard.push_back(what);
    hook_threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  });
  platform::SetTimerEvent(2, [&] {  // every 20 ms
    int run = 0;
    {
      std::lock_guard lock(mutex);
      run = ++runs;
      block_thread = std::this_thread::get_id();
      changed.notify_all();
    }
    if (run == 1) throw std::runtime_error("Datei kaputt");
    if (run == 2) throw 42;
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return runs >= 4 && heard.size() >= 2; }));
  }
  platform::SetTimerEvent(0, [] {});
  platform::SetTimerErrorHook(nullptr);
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard, (std::vector<std::string>{"Datei kaputt", "unbekannte Ausnahme"}));
  for (const auto& id : hook_threads) EXPECT_EQ(id, block_thread);
}

}  // namespace
