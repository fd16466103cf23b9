/*
 * Supplies the local time, its text forms and a blocking pause, each clock function with a
 * replacement that tests can install. One mutex guards both replacements. Without them, the time
 * comes from the platform's backend and the pause from the thread library.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/common/clock_backend.h"

namespace platform {
namespace {

std::mutex clock_mutex;
std::function<LocalDateTime()> test_clock;
std::function<void(int)> test_pause;

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

LocalDateTime LocalNow() {
  std::function<LocalDateTime()> clock;
  {
    std::lock_guard lock(clock_mutex);
    // The copy is called after the lock is released, so a replacement may itself call these
    // functions without deadlock.
    clock = test_clock;
  }
  return clock ? clock() : backend::SystemLocalNow();
}

std::string DateText(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", t.day, t.month, t.year);
  return text;
}

std::string TimeText(const LocalDateTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

void SetClockForTesting(std::function<LocalDateTime()> clock) {
  std::lock_guard lock(clock_mutex);
  test_clock = std::move(clock);
}

void SetPauseForTesting(std::function<void(int)> pause) {
  std::lock_guard lock(clock_mutex);
  test_pause = std::move(pause);
}

void Pause(int hundredths) {
  std::function<void(int)> pause;
  {
    std::lock_guard lock(clock_mutex);
    pause = test_pause;
  }
  if (pause) {
    pause(hundredths);
    return;
  }
  // 25 hundredths sleep 250 ms. Zero or less returns at once.
  if (hundredths > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hundredths) * 10);
}

}  // namespace platform
