// The test launchers start, report and clean up what they own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/binaries.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace kovalo::testing {
namespace {

using namespace std::chrono_literals;

// The inner scope ends the folder's life while the copied path remains for the check after it.
TEST(TempFolderTest, IsPrivateAndRemovedWithEverythingInIt) {
  std::string path;
  {
    TempFolder folder;
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: the owner may do everything,
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::filesystem::create_directories(folder.File("a/b"));
    ASSERT_TRUE(WriteBytes(folder.File("a/b/c.txt"), std::string("x\0y", 3)));
    EXPECT_EQ(ReadBytes(folder.File("a/b/c.txt")), std::string("x\0y", 3));
    // A folder the test made read-only must not survive either.
    std::filesystem::permissions(
        folder.File("a"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The source is destroyed at the inner brace. Had it kept the path after the move, it would delete
// the folder there, before the target is asked for it.
TEST(TempFolderTest, MovedFolderIsRemovedOnceByItsNewOwner) {
  TempFolder target;
  std::string moved_path;
  {
    TempFolder source;
    moved_path = source.Path();
    target = std::move(source);
  }
  EXPECT_TRUE(std::filesystem::exists(moved_path));
  EXPECT_EQ(target.Path(), moved_path);
}

struct ExitCase {
  const char* script;
  // A child ended by a signal is reported the way shells do it, as 128 plus the signal number;
  // SIGTERM is 15, so 143.
  int expected;
};

TEST(ChildProcessTest, ReportsExitCodesAndSignals) {
  const ExitCase cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child;
    ASSERT_TRUE(child.Start(Command("sh", {"-c", c.script})));
    EXPECT_EQ(child.Wait(10s), c.expected);
    EXPECT_FALSE(child.Running());
  }
}

// One shell line prints everything the launch can set, each item closed by "|", so a single
// comparison covers argument, environment and working folder.
TEST(ChildProcessTest, PassesArgumentsEnvironmentAndOutput) {
  TempFolder folder;
  ::setenv("KOVALO_LAUNCHER_CHECK_UNSET", "still here", 1);
  ChildLaunch launch;
  launch.program = "sh";
  // The "sh" after the script becomes $0, which makes "a b ä" $1 and shows that blanks do not
  // split it. "${VAR-gone}" yields "gone" only for an unset variable, not for an empty one, so it
  // tells removing from blanking.
  launch.args = {"-c",
                 "printf '%s|' \"$1\" \"$KOVALO_X\" \"${KOVALO_LAUNCHER_CHECK_UNSET-gone}\" "
                 "\"$XDG_RUNTIME_DIR\" \"$(pwd)\"; echo err >&2",
                 "sh", "a b ä"};
  // The value itself contains "=", so only the first one in the entry may separate name and value.
  // XDG_RUNTIME_DIR is not listed here, yet the output must show it: the launcher adds it on its
  // own.
  launch.env = {{"KOVALO_X", "1=2"}};
  launch.unset_env = {"KOVALO_LAUNCHER_CHECK_UNSET"};
  launch.stdout_path = folder.File("out");
  launch.stderr_path = folder.File("err");
  launch.working_dir = folder.Path();
  ChildProcess child;
  ASSERT_TRUE(child.Start(launch));
  ASSERT_EQ(child.Wait(10s), 0);
  EXPECT_EQ(ReadBytes(folder.File("out")),
            "a b ä|1=2|gone|" + PrivateRuntimeDir() + "|" + folder.Path() + "|");
  EXPECT_EQ(ReadBytes(folder.File("err")), "err\n");
  ::unsetenv("KOVALO_LAUNCHER_CHECK_UNSET");

  struct stat info {};
  ASSERT_EQ(::stat(PrivateRuntimeDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The failure has to come back from Start itself, not later as a child with an exit code.
TEST(ChildProcessTest, MissingProgramFailsToStart) {
  ChildProcess child;
  EXPECT_FALSE(child.Start(Command("/nonexistent/kovalo-no-such-program", {})));
  EXPECT_FALSE(child.Running());
}

// The empty trap makes the shell ignore SIGTERM. The timed-out Wait returns no value and leaves
// the child running, and it also gives the shell time to set the trap. Stop must then fall back to
// SIGKILL after 300 ms, giving 128 + 9 = 137.
TEST(ChildProcessTest, StopEndsAChildThatIgnoresTerm) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(Command("sh", {"-c", "trap '' TERM; while :; do sleep 0.05; done"})));
  EXPECT_FALSE(child.Wait(100ms).has_value());
  EXPECT_EQ(child.Stop(300ms), 128 + SIGKILL);
  EXPECT_FALSE(child.Running());
}

// The shell puts a sleep in the background, writes its pid to a file and waits. Killing only the
// shell would leave that sleep behind for a minute.
TEST(ChildProcessTest, EndsTheWholeProcessGroupAtDestruction) {
  TempFolder folder;
  pid_t grandchild = 0;
  {
    ChildProcess child;
    ChildLaunch launch = Command("sh", {"-c", "sleep 60 & echo $! > pid; wait"});
    launch.working_dir = folder.Path();
    ASSERT_TRUE(child.Start(launch));
    // Polls for up to 5 s (500 times 10 ms), as the shell writes the file some time after Start
    // has returned; an empty read means not yet.
    for (int i = 0; i < 500 && ReadBytes(folder.File("pid")).empty(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    grandchild = std::stoi(ReadBytes(folder.File("pid")));
    // Signal 0 sends nothing and only tests that the process exists, without which the check below
    // would prove nothing.
    ASSERT_EQ(::kill(grandchild, 0), 0);
  }
  // The grandchild was reparented; it is gone once nothing answers signal 0
  // or it is a zombie waiting for init.
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    std::string stat = ReadBytes("/proc/" + std::to_string(grandchild) + "/stat");
    // In /proc/<pid>/stat the state letter follows the name in parentheses, and Z marks a zombie.
    // An empty read means the entry is gone.
    gone = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
}

TEST(FreeLoopbackPortTest, GivesAPortNobodyListensOn) {
  int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  EXPECT_FALSE(LoopbackPortAccepts(port));
}

// Both services live at the same time, so ports and state folders have to differ. The values are
// copied out because the checks after the scope need them once the objects are destroyed.
TEST(ReferenceServiceLauncher, TwoServicesRunSideBySideAndGoAway) {
  int first_port = 0;
  int second_port = 0;
  std::string state;
  {
    ReferenceService first;
    ReferenceService second;
    ASSERT_TRUE(first.Running()) << first.ServerLog();
    ASSERT_TRUE(second.Running()) << second.ServerLog();
    first_port = first.Port();
    second_port = second.Port();
    state = first.StateFolder();
    EXPECT_NE(first_port, second_port);
    EXPECT_NE(first.StateFolder(), second.StateFolder());
    EXPECT_EQ(first.BaseUrl(), "http://127.0.0.1:" + std::to_string(first_port));
    EXPECT_TRUE(LoopbackPortAccepts(first_port));
  }
  EXPECT_FALSE(LoopbackPortAccepts(first_port));
  EXPECT_FALSE(LoopbackPortAccepts(second_port));
  EXPECT_FALSE(std::filesystem::exists(state));
}

TEST(ReferenceServiceLauncher, UsesTheBuildsCheckSuffixUnlessTold) {
  ReferenceService built;
  EXPECT_EQ(built.CheckSuffix().size(), 10u);
  ReferenceService told(ServiceOptions{ServiceMode::Scripted, "0000000001"});
  EXPECT_EQ(told.CheckSuffix(), "0000000001");
  // The check value is the signed CRC-32 of key and suffix joined, in decimal text.
  EXPECT_EQ(told.CheckValueFor("K"), std::to_string(SignedCrc32("K0000000001")));
}

TEST(BinariesTest, PointIntoTheBuildFolder) {
  EXPECT_EQ(AgentBinary(), BinaryDir() + "/agent/kovalo_agent");
  EXPECT_EQ(InquiryLibrary(), BinaryDir() + "/inquiry/libKOVALO.so");
  EXPECT_TRUE(std::filesystem::is_directory(BinaryDir())) << BinaryDir();
}

// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> PngSize(const std::string& png) {
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then width at 16 and height at 20. Anything shorter or without "PNG" at byte 1 gives 0 by 0,
  // which no test expects.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    unsigned value = 0;
    // PNG numbers are big-endian. 1920 is stored as 00 00 07 80, and without the cast a signed
    // char would turn 80 into a negative number and spoil the upper bits.
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {be32(16), be32(20)};
}

TEST(XvfbTest, StartsAFullHdScreenAndTakesScreenshots) {
  TempFolder folder;
  std::string display;
  {
    Xvfb x;
    ASSERT_TRUE(x.Running());
    display = x.Display();
    EXPECT_EQ(display, ":" + std::to_string(x.Number()));
    ASSERT_TRUE(x.Screenshot(folder.File("shot.png")));
    EXPECT_EQ(PngSize(ReadBytes(folder.File("shot.png"))),
              (std::pair<unsigned, unsigned>{1920, 1080}));
  }
  // Dropping the colon from the display gives the number in the socket's name, so ":7" belongs to
  // X7. A socket left behind would make the display look taken.
  EXPECT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1)));
}

}  // namespace
}  // namespace kovalo::testing
