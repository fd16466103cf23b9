// Local time comes from the system's time-zone settings, not from a TZ
// variable in the environment, which the C run-time reads in a form of its
// own ("Europe/Berlin" is UTC to it).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::EnvOverride;

int MinutesOfDay(int hour, int minute) {
  return hour * 60 + minute;
}

TEST(ClockWindows, LocalTimeIsTheSystemsWhateverTzSays) {
  for (const char* tz : {"Europe/Berlin", "UTC-14", "EST5EDT", ""}) {
    SCOPED_TRACE(tz);
    EnvOverride env;
    env.Set("TZ", std::string(tz));
    _wputenv_s(L"TZ", std::wstring(tz, tz + std::strlen(tz)).c_str());  // the C run-time's copy
    _tzset();
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const platform::LocalDateTime now = platform::LocalNow();
    _wputenv_s(L"TZ", L"");
    _tzset();
    // A minute may turn between the two readings.
    const int diff =
        (MinutesOfDay(now.hour, now.minute) - MinutesOfDay(before.wHour, before.wMinute) + 1440) %
        1440;
    EXPECT_LE(diff, 1) << now.hour << ":" << now.minute << " against " << before.wHour << ":"
                       << before.wMinute;
    if (diff == 0) {
      EXPECT_EQ(now.day, before.wDay);
    }
  }
}

}  // namespace
