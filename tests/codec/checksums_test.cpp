#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "agent/exchange/envelope.h"
#include "agent/state/read_env.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/machine.h"

namespace kovalo {
namespace {

TEST(Crc32, SignedUnlessMoreThan32BitsAreAskedFor) {
  struct Case {
    std::string text;
    int bits;
    std::int64_t want;
  };
  const Case cases[] = {
      {"123456789", 32, -873187034},
      {"123456789", 64, 3421780262LL},
      {"123456789", 33, 3421780262LL},
      {"abc", 32, 891568578},
      {"abc", 64, 891568578},
      {"", 32, 0},
      {"", 64, 0},
      {"-", 32, -1747078152},
      {std::string("abc\0def", 7), 32, 891568578},  // summed up to the zero byte
      {std::string("\0abc", 4), 32, 0},
      {"\xE4", 32, CRC32("\xE4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.bits));
    EXPECT_EQ(CRC32(c.text, c.bits), c.want);
  }
  EXPECT_EQ(CRC32("123456789"), -873187034);
  EXPECT_EQ(CRC32("\xE4", 64), CRC32("\xE4") < 0 ? CRC32("\xE4") + 4294967296LL : CRC32("\xE4"));
}

TEST(CheckValue, ChecksumOfKeyAndSuffixAsDecimalText) {
  const std::string suffix = KOVALO_CHECK_SUFFIX;
  ASSERT_EQ(suffix.size(), 10u);
  EXPECT_EQ(CheckValue("12345-ABCD"), std::to_string(CRC32("12345-ABCD" + suffix)));
  EXPECT_EQ(CheckValue(""), std::to_string(CRC32(suffix)));
  EXPECT_EQ(CheckValue("12345-ABCD"), CheckValue("12345-ABCD"));
  EXPECT_NE(CheckValue("12345-ABCD"), CheckValue("12345-ABCE"));
  // With the build's default suffix the value is known.
  if (suffix == "4711081542") {
    EXPECT_EQ(CheckValue("123456789-"), std::to_string(CRC32("123456789-4711081542")));
  }
}

// One fixed local moment for TIMESTAMP, restored after each test.
class FakeClock : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetClockForTesting({}); }
  static void Set(platform::LocalDateTime t) {
    platform::SetClockForTesting([t] { return t; });
  }
};

TEST_F(FakeClock, TimestampCountsLocalWallClockSeconds) {
  struct Case {
    platform::LocalDateTime t;
    std::string want;
  };
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0}, "0"},
      {{1970, 1, 2, 0, 0, 10}, "86410"},
      {{1970, 3, 1, 0, 0, 0}, std::to_string(59 * 86400)},
      {{2000, 2, 29, 12, 0, 0}, "951825600"},
      {{2000, 3, 1, 0, 0, 0}, "951868800"},
      {{2024, 12, 31, 23, 59, 59}, "1735689599"},
      {{2038, 1, 19, 3, 14, 8}, "2147483648"},  // past 32 bits
      {{2100, 3, 1, 0, 0, 0}, "4107542400"},    // 2100 is no leap year
      {{1969, 12, 31, 23, 59, 59}, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Set(c.t);
    EXPECT_EQ(TIMESTAMP(), c.want);
  }
}

// The real clock under several time zones: the count follows the local wall
// clock, so it differs from the Unix time by the zone's offset.
TEST(Timestamp, FollowsTheLocalZone) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes local time from the system, never from TZ "
                  "(tests/windows/clock_win32_test.cpp)";
#endif
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  struct Zone {
    const char* tz;
    long long offset;  // seconds east of UTC
  };
  const Zone zones[] = {{"UTC0", 0}, {"XST-5:30", 19800}, {"YST10", -36000}, {"ZST-14", 50400}};
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    setenv("TZ", z.tz, 1);
    tzset();
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::time_t before = std::time(nullptr);
      const long long got = std::stoll(TIMESTAMP());
      const std::time_t after = std::time(nullptr);
      if (before != after) continue;  // a second boundary in between
      EXPECT_EQ(got, static_cast<long long>(before) + z.offset);
      break;
    }
  }
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The environment's two values where they are set, the machine's own where
// not. The machine's answers come from the test, as the real ones differ
// from computer to computer.
class Identification : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::SetMachineForTesting({});
    unsetenv("COMPUTERNAME");
    unsetenv("PROCESSOR_REVISION");
  }
  static void SetOrUnset(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  static std::function<std::optional<std::string>()> Answer(const char* value) {
    return [value] { return value ? std::optional<std::string>(value) : std::nullopt; };
  }
};

TEST_F(Identification, EnvironmentFirstThenTheMachine) {
  struct Case {
    const char* computername;        // nullptr: unset
    const char* processor_revision;  // nullptr: unset
    const char* host_name;           // nullptr: the system has none
    const char* machine_revision;    // nullptr: the processor reports none
    std::string summed;
  };
  const Case cases[] = {
      // Set values win over the machine's.
      {"BUERO-PC", "5e03", "werkstatt", "5507", "BUERO-PC-5e03"},
      {"BUERO-PC", nullptr, "werkstatt", "5507", "BUERO-PC-5507"},
      {nullptr, "5e03", "werkstatt", "5507", "werkstatt-5e03"},
      {nullptr, nullptr, "werkstatt", "5507", "werkstatt-5507"},
      // An empty variable names nothing.
      {"", "", "werkstatt", "5507", "werkstatt-5507"},
      // Whatever is missing on both sides stays empty.
      {nullptr, nullptr, "werkstatt", nullptr, "werkstatt-"},
      {nullptr, nullptr, nullptr, "5507", "-5507"},
      {nullptr, nullptr, nullptr, nullptr, "-"},
      {"BUERO-PC", "5e03", nullptr, nullptr, "BUERO-PC-5e03"},
      // The host name is a local name (UTF-8); the id sums it in the
      // service's code page, like the environment's values.
      {nullptr, nullptr, "b\xC3\xBCro", "5507", "b\xFCro-5507"},
      {nullptr, nullptr, "\xE6\x9D\x8E\xE9\x9B\xB7", "5507", "?\?-5507"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summed);
    SetOrUnset("COMPUTERNAME", c.computername);
    SetOrUnset("PROCESSOR_REVISION", c.processor_revision);
    platform::SetMachineForTesting({Answer(c.host_name), Answer(c.machine_revision)});
    EXPECT_EQ(IDENTIFIKATION(), std::to_string(CRC32(c.summed)));
  }
  // Nothing anywhere: the sum of "-" alone.
  SetOrUnset("COMPUTERNAME", nullptr);
  SetOrUnset("PROCESSOR_REVISION", nullptr);
  platform::SetMachineForTesting({Answer(nullptr), Answer(nullptr)});
  EXPECT_EQ(IDENTIFIKATION(), "-1747078152");
}

// Without the variables the real machine gives an id of its own, no longer
// the one every installation used to share.
TEST_F(Identification, RealMachineWithoutTheVariables) {
  SetOrUnset("COMPUTERNAME", nullptr);
  SetOrUnset("PROCESSOR_REVISION", nullptr);
  const std::string id = IDENTIFIKATION();
  EXPECT_NE(id, "-1747078152");
  EXPECT_EQ(id, IDENTIFIKATION()) << "the same machine, the same id";
  EXPECT_EQ(id, std::to_string(CRC32(platform::FromSystem(platform::HostName().value_or("")) + "-" +
                                     platform::ProcessorRevision().value_or(""))));
}

}  // namespace
}  // namespace kovalo
