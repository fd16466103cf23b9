/*
 * Checks how the environment reaches the agent: as one text block in the OEM code page, as single
 * raw values, and as the source of the data folder's path. Only the block is converted; single
 * values and folder paths keep the system's bytes. Each test sets the variables it depends on
 * through an EnvOverride before it calls the platform function.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/env_override.h"

namespace {

using kovalo::testing::EnvOverride;

TEST(EnvParam, OneOemLinePerVariableSeparatedByCrLf) {
  EnvOverride env;
  env.Set("KOVALO_T1", "a=b");
  env.Set("KOVALO_T2", "M\xC3\xBCller \xE2\x82\xAC");  // "Müller €" in UTF-8
  const std::string all = platform::EnvParam();

  EXPECT_NE(all.find("KOVALO_T1=a=b\r\n"), std::string::npos);
  EXPECT_NE(all.find("KOVALO_T2=M\x81ller ?"), std::string::npos) << "CP850 u umlaut, no euro";
  EXPECT_EQ(all.find("\n\n"), std::string::npos);
  EXPECT_NE(all.substr(all.size() - 2), "\r\n") << "no line end after the last entry";
  // The search starts at index 1, so all[lf - 1] is always inside the string.
  std::size_t lf = 0;
  while ((lf = all.find('\n', lf + 1)) != std::string::npos) EXPECT_EQ(all[lf - 1], '\r');
}

// An empty variable and an unset one must stay distinct: "" for the first, nullopt for the second.
TEST(SystemEnv, RawBytesOrNothing) {
  EnvOverride env;
  env.Set("KOVALO_T3", "j\xC3\xBCrgen");
  env.Set("KOVALO_T4", "");
  env.Set("KOVALO_T5", std::nullopt);
  EXPECT_EQ(platform::SystemEnv("KOVALO_T3"), "j\xC3\xBCrgen");
  EXPECT_EQ(platform::SystemEnv("KOVALO_T4"), "");
  EXPECT_EQ(platform::SystemEnv("KOVALO_T5"), std::nullopt);
}

// The order is APPDATA, then XDG_DATA_HOME if it is absolute, then HOME with /.local/share added.
// Empty values are passed over, and a trailing slash is not doubled: "/data/" gives
// "/data/kovalo_agent/".
TEST(DataFolder, ChoosesTheFirstUsableSource) {
  using Opt = std::optional<std::string>;
  struct Case {
    const char* what;
    Opt appdata, xdg, home, expected;
  };
  const Case cases[] = {
      {"APPDATA first", "/srv/app", "/x", "/h", "/srv/app/kovalo_agent/"},
      {"APPDATA with slash", "/srv/app/", "/x", "/h", "/srv/app/kovalo_agent/"},
      {"APPDATA in any script comes back unchanged", "/home/\xC5\x82ukasz \xE6\x9D\x8E", Opt(),
       "/h", "/home/\xC5\x82ukasz \xE6\x9D\x8E/kovalo_agent/"},
      {"HOME in any script", Opt(), Opt(), "/home/\xD0\xB4\xD0\xBC\xD0\xB8",
       "/home/\xD0\xB4\xD0\xBC\xD0\xB8/.local/share/kovalo_agent/"},
      {"empty APPDATA counts as unset", "", "/data", "/h", "/data/kovalo_agent/"},
      {"XDG_DATA_HOME", Opt(), "/data/", "/h", "/data/kovalo_agent/"},
      {"relative XDG_DATA_HOME is ignored", Opt(), "rel", "/h", "/h/.local/share/kovalo_agent/"},
      {"HOME", Opt(), Opt(), "/home/u", "/home/u/.local/share/kovalo_agent/"},
      {"HOME with slash", Opt(), "", "/home/u/", "/home/u/.local/share/kovalo_agent/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnvOverride env;
    // All three variables are set in every row, so that values from the machine running the test
    // cannot decide the result.
    env.Set("APPDATA", c.appdata);
    env.Set("XDG_DATA_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(platform::DataFolder(), c.expected);
  }
}

TEST(DataFolder, WithoutHomeFallsBackToTheAccount) {
  EnvOverride env;
  env.Set("APPDATA", std::nullopt);
  env.Set("XDG_DATA_HOME", std::nullopt);
  env.Set("HOME", std::nullopt);
  auto folder = platform::DataFolder();
  // The account's home differs between machines, so only the form of the path is checked, and only
  // once there is a path to look into.
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->front(), '/');
  EXPECT_TRUE(folder->ends_with("/.local/share/kovalo_agent/")) << *folder;
}

}  // namespace
