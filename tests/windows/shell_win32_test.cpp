// Handing a target to the shell never starts a program: only web addresses
// and folders go through.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/shell.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::EnvOverride;
using kovalo::wintest::HelperProgram;
using kovalo::wintest::Process;
using kovalo::wintest::TempFolder;
using kovalo::wintest::WaitFor;
using namespace std::chrono_literals;

TEST(ShellWindows, AProgramFileIsNotStarted) {
  TempFolder dir;
  const std::string marker = dir.File("ran");
  EnvOverride env;
  env.Set("KOVALO_TEST_MARKER", marker);
  const std::string program = HelperProgram("marker.exe");

  for (const std::string& target : {program, "file:///" + program, program + " --now"}) {
    SCOPED_TRACE(target);
    platform::OpenWithDesktop(target);
    EXPECT_FALSE(WaitFor([&] { return platform::FileExists(marker); }, 2s));
  }

  // The helper does leave its mark when it is started on purpose.
  Process direct;
  ASSERT_TRUE(direct.Start(program, {}));
  EXPECT_EQ(direct.Wait(20s), 0u);
  EXPECT_TRUE(platform::FileExists(marker));
}

}  // namespace
