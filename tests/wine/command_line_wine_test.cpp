// The Windows agent's command-line options under Wine: the answers reach the
// console or pipe the program was started from although it is a windowed
// program, and --autostart switches the user's Run value.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/wine/wine_run.h"

namespace {

using kovalo::wine::RunWindowsProgram;
using kovalo::wine::WindowsFile;
using namespace std::chrono_literals;

std::string Agent() {
  return WindowsFile("agent/kovalo_agent.exe");
}

TEST(CommandLineOnWindows, AnswersReachTheStartingConsoleAndAutostartSwitchesTheRunValue) {
  KOVALO_REQUIRE_WINDOWS_PROGRAM(Agent());
  struct Case {
    std::string option;
    std::string says;
  };
  const std::string entry =
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Kovalo Agent";
  const Case cases[] = {
      {"--version", "Kovalo Agent 1.0.5\r\n"},
      {"--autostart=on", "Autostart eingeschaltet: " + entry},
      {"--autostart", "Autostart ist eingeschaltet: " + entry},
      {"--autostart=off", "Autostart ausgeschaltet: " + entry},
      {"--autostart", "Autostart ist ausgeschaltet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const auto run = RunWindowsProgram(Agent(), {c.option}, {}, 60s);
    EXPECT_EQ(run.exit_code, std::optional<int>(0)) << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    if (c.option == "--autostart=on") {
      // The value starts this very program file.
      const auto value =
          RunWindowsProgram("reg",
                            {"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             "/v", "Kovalo Agent"},
                            {}, 60s);
      EXPECT_NE(value.out.find("kovalo_agent.exe"), std::string::npos) << value.out;
    }
  }
}

}  // namespace
