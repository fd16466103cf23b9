// The agent's ticks under a test's clock: each one 5 s after the last, with
// what it queued for the window toolkit done before the next.
#pragma once

#include "agent/app/tick.h"
#include "platform/clock.h"
#include "platform/gui/application.h"

namespace kovalo::testing {

struct TickClock {
  platform::LocalDateTime now{2026, 12, 16, 10, 0, 0};
  int tick = 0;  // the number of the tick running or last run

  void Tick() {
    ++tick;
    now.second += 5;
    while (now.second >= 60) {
      now.second -= 60;
      ++now.minute;
    }
    TIMER(nullptr, nullptr);
    platform::gui::FlushQueuedOperations();
  }
};

}  // namespace kovalo::testing
