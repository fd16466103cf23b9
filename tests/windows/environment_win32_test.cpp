// The environment on Windows: the data folder below APPDATA, variables as
// local names, the whole environment as OEM text.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::EnvOverride;

TEST(EnvironmentWindows, DataFolderIsBelowAppData) {
  struct Case {
    std::optional<std::string> appdata;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"C:\\Users\\a\\AppData\\Roaming", "C:\\Users\\a\\AppData\\Roaming\\kovalo_agent\\"},
      {"C:\\Users\\a\\AppData\\Roaming\\", "C:\\Users\\a\\AppData\\Roaming\\kovalo_agent\\"},
      // "Jürgen" and "李雷": the folder stays a local name (UTF-8).
      {"C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming",
       "C:\\Users\\J\xC3\xBCrgen\\AppData\\Roaming\\kovalo_agent\\"},
      {"D:\\\xE6\x9D\x8E\xE9\x9B\xB7", "D:\\\xE6\x9D\x8E\xE9\x9B\xB7\\kovalo_agent\\"},
      {"\\\\server\\profiles\\a", "\\\\server\\profiles\\a\\kovalo_agent\\"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appdata.value_or("(unset)"));
    EnvOverride env;
    env.Set("APPDATA", c.appdata);
    EXPECT_EQ(platform::DataFolder(), c.folder);
  }
}

TEST(EnvironmentWindows, VariablesAreLocalNamesAndMissingOnesAreNothing) {
  EnvOverride env;
  env.Set("KOVALO_TEST_VALUE",
          "Gr\xC3\xBC\xC3\x9F"
          "e \xE2\x82\xAC");  // "Grüße €"
  env.Set("KOVALO_TEST_EMPTY", "");
  env.Set("KOVALO_TEST_MISSING", std::nullopt);
  EXPECT_EQ(platform::SystemEnv("KOVALO_TEST_VALUE"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  EXPECT_EQ(platform::SystemEnv("KOVALO_TEST_EMPTY"), "");
  EXPECT_EQ(platform::SystemEnv("KOVALO_TEST_MISSING"), std::nullopt);
  // Windows does not tell upper from lower case in names.
  EXPECT_EQ(platform::SystemEnv("kovalo_test_value"), platform::SystemEnv("KOVALO_TEST_VALUE"));
  const std::string long_value(5000, 'x');
  env.Set("KOVALO_TEST_LONG", long_value);
  EXPECT_EQ(platform::SystemEnv("KOVALO_TEST_LONG"), long_value);
}

TEST(EnvironmentWindows, EnvParamIsOemTextWithOneEntryPerLine) {
  EnvOverride env;
  env.Set("KOVALO_TEST_OEM",
          "Gr\xC3\xBC\xC3\x9F"
          "e=\xE2\x82\xAC");  // "Grüße=€"
  const std::string all = platform::EnvParam();
  const std::size_t at = all.find("KOVALO_TEST_OEM=");
  ASSERT_NE(at, std::string::npos) << all;
  EXPECT_TRUE(at == 0 || all.compare(at - 2, 2, "\r\n") == 0);
  // ü is 0x81 and ß 0xE1 in CP850, which has no euro sign.
  EXPECT_EQ(all.substr(at, all.find("\r\n", at) - at),
            "KOVALO_TEST_OEM=Gr\x81\xE1"
            "e=?");
  EXPECT_EQ(all.find("\r\n="), std::string::npos) << "the shell's drive entries are no variables";
  EXPECT_NE(all.substr(0, 2), "\r\n");
}

}  // namespace
