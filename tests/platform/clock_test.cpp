/*
 * Checks the local clock, its date and time texts, its replacement for tests and the pause. The
 * replacement is shared by the whole process, so a test that sets it must clear it again before
 * real time is read.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

TEST(Clock, DateAndTimeTextsArePaddedToFixedWidth) {
  struct Case {
    platform::LocalDateTime t;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, "01.01.1970", "00:00:00"},
      {{2024, 12, 31, 23, 59, 59}, "31.12.2024", "23:59:59"},
      {{2005, 3, 7, 9, 5, 1}, "07.03.2005", "09:05:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::DateText(c.t), c.date);
    EXPECT_EQ(platform::TimeText(c.t), c.time);
  }
}

#ifndef _WIN32
// On Windows the zone is the system's, whatever TZ says (tests/windows).
TEST(Clock, LocalNowFollowsTheLocalTimeZone) {
  ::setenv("TZ", "UTC-14", 1);  // fourteen hours east of UTC
  ::tzset();
  // Taken before the local time, so a minute may turn in between; hence 841 is accepted beside
  // 840.
  std::time_t before = std::time(nullptr);
  platform::LocalDateTime now = platform::LocalNow();
  std::tm utc{};
  ::gmtime_r(&before, &utc);
  ::unsetenv("TZ");
  ::tzset();
  int utc_minutes = utc.tm_hour * 60 + utc.tm_min;
  int local_minutes = now.hour * 60 + now.minute;
  // Brings the difference into one day: 20:00 UTC is 10:00 local on the next day, 600 - 1200 =
  // -600, and adding 1440 gives 840.
  int diff = ((local_minutes - utc_minutes) % 1440 + 1440) % 1440;
  EXPECT_TRUE(diff == 14 * 60 || diff == 14 * 60 + 1) << diff;
}
#endif

TEST(Clock, TestClockReplacesAndRestoresTheRealOne) {
  platform::SetClockForTesting([] { return platform::LocalDateTime{1999, 12, 31, 23, 59, 58}; });
  EXPECT_EQ(platform::DateText(platform::LocalNow()), "31.12.1999");
  // Replaced while other threads read it.
  std::thread reader([] {
    for (int i = 0; i < 10000; ++i) (void)platform::LocalNow();
  });
  for (int i = 0; i < 1000; ++i)
    platform::SetClockForTesting([] { return platform::LocalDateTime{2000, 1, 1, 0, 0, 0}; });
  reader.join();
  // An empty function brings the real clock back, after the reader has ended.
  platform::SetClockForTesting({});
  EXPECT_GE(platform::LocalNow().year, 2024);
}

TEST(Clock, PauseWaitsInHundredths) {
  auto start = std::chrono::steady_clock::now();
  platform::Pause(5);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  platform::Pause(-3);  // no pause, no hang
}

}  // namespace
