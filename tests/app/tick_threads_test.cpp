// The tick on the timer's own thread while the main thread changes what the
// settings window changes; the shutdown waits for a running tick. Run under
// ThreadSanitizer by scripts/run-tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "agent/state/state.h"
#include "agent/exchange/drawing_area.h"
#include "agent/exchange/status_colour.h"
#include "agent/app/tick.h"
#include "platform/timer.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

struct LockedArea : DrawingArea {
  void setColorBG(int colour) override {
    std::lock_guard lock(mutex);
    colours.push_back(colour);
  }
  std::mutex mutex;
  std::vector<int> colours;
};

TEST(TickThreadsTest, SettingsChangesRaceNoTickAndShutdownWaitsForIt) {
  ResetAgentState();
  aConf = Assoc::New();
  aConf->s("key", "4711-ABC").s("agent", "1");
  AKN_ERRORS = Assoc::New();
  LockedArea area;
  std::atomic<int> ticks{0};
  std::atomic<bool> in_cycle{false};
  std::atomic<bool> slow{false};

  SetCyclesForTesting({[&] {
                         in_cycle = true;
                         // What a cycle reads and writes of the shared state.
                         const std::string key = aConf->r("key", "").Text();
                         AKN_ERRORS->s("E" + std::to_string(ticks % 3), key);
                         DOWNLOAD_OK = (ticks % 4) != 1;
                         FARBE_AKTIV(true, &area);
                         if (FEHLER_WIEDERHOLT_ANZEIGEN) (void)AKN_ERRORS->dump();
                         FARBE_AKTIV(false, &area);
                         if (slow) std::this_thread::sleep_for(300ms);
                         in_cycle = false;
                       },
                       [&] {
                         UPLOAD_OK = INFO_ANZEIGEN.load();
                         ++ticks;
                       }});
  platform::SetTimerEvent(1, [&] { TIMER(nullptr, &area); });

  // The settings window on the main thread: save, options, "Reset Error".
  const auto end = std::chrono::steady_clock::now() + 1s;
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    aConf->s("key", i % 2 ? "4711-ABC" : "4711-XYZ");
    FEHLER_WIEDERHOLT_ANZEIGEN = i % 3 == 0;
    INFO_ANZEIGEN = i % 5 != 0;
    RETRY_COUNTER = 0;
    AKN_ERRORS->zap();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(ticks.load(), 5);

  // Shutdown while a tick is inside a cycle: the stop waits for it.
  slow = true;
  while (!in_cycle) std::this_thread::sleep_for(1ms);
  platform::SetTimerEvent(0, [] {});
  EXPECT_FALSE(in_cycle) << "the stop returned while a tick was still running";
  const int after = ticks;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ticks.load(), after) << "no tick after the stop";

  SetCyclesForTesting({});
  ResetAgentState();
}

}  // namespace
}  // namespace kovalo
