// The Windows build takes local time from Windows itself. Wine takes its time
// zone from the Linux TZ and also hands TZ on into the Windows environment,
// where the C run-time would read "Europe/Berlin" as UTC: the request's tim
// must be Berlin's wall-clock seconds, not UTC's.
#include <time.h>

#include <cstdlib>

#include "tests/wine/wine_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

// TIMESTAMP of the present moment in a zone: local wall-clock seconds since
// 1 January 1970.
long long WallClockSeconds(const char* zone) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  setenv("TZ", zone, 1);
  tzset();
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return static_cast<long long>(timegm(&local));
}

TEST_F(WineAgentTest, TheRequestsTimeIsTheWindowsZonesWhateverTzSays) {
  ConfigureForWindows();
  testing::ChildProcess agent;
  testing::ChildLaunch launch;
  launch.program = "wine";
  launch.args = {"cmd", "/c", "set", "APPDATA=" + WinePath(appdata_.Path()) + "&&", WinePath(exe_)};
  launch.env = WineEnv();
  launch.env.emplace_back("TZ", "Europe/Berlin");
  launch.stdout_path = appdata_.File("agent.out");
  launch.stderr_path = appdata_.File("agent.err");
  ASSERT_TRUE(agent.Start(launch));
  ASSERT_TRUE(Eventually([&] { return !service_.Requests("key20").empty(); }, 60s))
      << testing::ReadBytes(appdata_.File("agent.err"));
  const long long berlin = WallClockSeconds("Europe/Berlin");
  const auto tim = service_.Requests("key20").front().Field("tim");
  ASSERT_TRUE(tim);
  const long long sent = std::atoll(tim->c_str());
  // Berlin is one or two hours ahead of UTC; the request went out moments ago.
  EXPECT_LT(std::llabs(berlin - sent), 120)
      << "sent " << sent << ", Berlin " << berlin << ", UTC " << WallClockSeconds("UTC");
  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
