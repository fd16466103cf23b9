// Running the Windows build under Wine from a Linux test, so that the
// Windows programs meet the same real parts as the Linux ones: the PHP
// reference service and the misbehaving peer on loopback.
//
// The Windows build is KOVALO_WINDOWS_BUILD from the environment, else
// build-windows/ in the source tree (scripts/build-windows makes it). Tests
// skip, saying why, when it or Wine is missing. The Wine prefix is the one
// the agent's Wine tests use (wine_fixture.h): KOVALO_WINEPREFIX, else
// wine-prefix/ in this build, made on first use.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace kovalo::wine {

std::string WindowsBuildDir();
// A file of the Windows build, e.g. "tests/windows/helpers/transfer_probe.exe".
std::string WindowsFile(const std::string& relative);

// Why Windows programs cannot run here; nothing when they can.
std::optional<std::string> Unavailable(const std::string& program);

// A Linux path as Windows programs under Wine see it (Z:\...).
std::string WindowsPath(const std::string& linux_path);

struct WineRun {
  std::optional<int> exit_code;  // nothing: still running at the time limit (then killed)
  std::string out;               // standard output, CR LF as the program wrote it
  std::string err;
  std::chrono::milliseconds took{0};
};

// Runs a Windows program to its end (at most `limit`) with extra
// environment variables.
WineRun RunWindowsProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {},
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

// The environment every Wine start gets; makes the prefix on first use.
std::vector<std::pair<std::string, std::string>> WineEnvironment();

}  // namespace kovalo::wine

#define KOVALO_REQUIRE_WINDOWS_PROGRAM(program)                                \
  do {                                                                         \
    if (auto why = ::kovalo::wine::Unavailable(program)) GTEST_SKIP() << *why; \
  } while (false)
