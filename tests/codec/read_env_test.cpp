#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "agent/state/read_env.h"

namespace kovalo {
namespace {

// Sets variables for one test and removes them afterwards.
class Env : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name :
         {"KOVALO_T_APPDATA", "KOVALO_T_EMPTY", "KOVALO_T_UMLAUT", "KOVALO_T_A", "KOVALO_T_AB"}) {
      unsetenv(name);
    }
  }
};

TEST_F(Env, ValueIsTheTextBetweenTheFirstAndSecondEquals) {
  setenv("KOVALO_T_APPDATA", "C:\\Users\\a=b", 1);
  setenv("KOVALO_T_EMPTY", "", 1);
  setenv("KOVALO_T_AB", "lang", 1);
  setenv("KOVALO_T_A", "kurz", 1);
  struct Case {
    std::string was;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"KOVALO_T_APPDATA", "C:\\Users\\a"},
      {"kovalo_t_appdata", std::nullopt},  // case counts
      {"KOVALO_T_APP", std::nullopt},      // exact names only, no prefix
      {"KOVALO_T_APPDATA ", std::nullopt},
      {"KOVALO_T_A", "kurz"},
      {"KOVALO_T_AB", "lang"},
      {"KOVALO_T_EMPTY", ""},
      {"KOVALO_T_NOT_SET", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.was);
    EXPECT_EQ(READ_ENV(c.was), c.want);
  }
}

TEST_F(Env, ValuesArriveAsAnsiText) {
  // The environment holds UTF-8; the program sees Windows-1252 bytes.
  setenv("KOVALO_T_UMLAUT", "C:\\Users\\J\xC3\xA4ger\\\xC3\x9F", 1);
  EXPECT_EQ(READ_ENV("KOVALO_T_UMLAUT"), std::optional<std::string>("C:\\Users\\J\xE4ger\\\xDF"));
}

}  // namespace
}  // namespace kovalo
