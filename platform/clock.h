// Local wall-clock date and time.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;  // calendar date, month and day from 1
  int hour = 0, minute = 0, second = 0;
};

// The present local date and time (or the test clock, see below).
LocalDateTime LocalNow();

// DToC(Date()): the platform's short date text, "dd.mm.yyyy".
std::string DateText(const LocalDateTime& t);
// Time(): "hh:mm:ss".
std::string TimeText(const LocalDateTime& t);

// Tests replace the clock; an empty function restores the real one.
void SetClockForTesting(std::function<LocalDateTime()> clock);

// Sleep(): pauses the calling thread.
void Pause(int hundredths);

// Benchmarks that run thousands of cycles replace the pause; an empty
// function restores the real one.
void SetPauseForTesting(std::function<void(int hundredths)> pause);

}  // namespace platform
