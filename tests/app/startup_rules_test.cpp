// Start-up rules that need no window: test mode, serial, READ_ENV.
#include <gtest/gtest.h>

#include <cstdlib>

#include "agent/app/app.h"
#include "agent/state/config_file.h"

namespace kovalo {
namespace {

TEST(StartupRulesTest, TestModeFromTheFirstArgument) {
  struct Case {
    std::optional<std::string> pa;
    bool expected;
  };
  // The marker may stand anywhere in the argument, as "xtest=jax" shows, but its case must match.
  // A missing argument and an empty one both mean normal mode.
  const Case cases[] = {
      {std::nullopt, false}, {"", false},           {"test=ja", true},    {"-test=ja", true},
      {"TEST=JA", false},    {"  test=ja  ", true}, {"test=nein", false}, {"xtest=jax", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTestMode(c.pa), c.expected) << c.pa.value_or("<none>");
  }
}

TEST(StartupRulesTest, SerialIsTheKeyUpToItsFirstDash) {
  // The cut comes at the first dash, and blanks are trimmed only at the ends: " 1 2 -x-y" leaves "
  // 1 2 " and then "1 2".
  const std::pair<std::string, std::string> cases[] = {
      {"12345-ABCD", "12345"}, {" 12345 ", "12345"}, {"-ABCD", ""}, {"", ""},
      {"12345", "12345"},      {" 1 2 -x-y", "1 2"},
  };
  for (const auto& [key, serial] : cases) EXPECT_EQ(SerialOf(key), serial) << key;
}

}  // namespace
}  // namespace kovalo
