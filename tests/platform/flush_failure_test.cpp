// A flush of an answer's files that fails leaves none of them in place: the
// caller learns that they were not stored and keeps what it holds, instead
// of trusting a rename whose content may never have reached the disk. The
// failure is real: strace makes the system refuse the flush (EIO) for a
// child run of this same program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kChildFolder = "KOVALO_FLUSH_TEST_FOLDER";

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// In the child: two files in one go, and what became of them in "result".
TEST(FlushFailureChild, WritesTwoFiles) {
  const char* folder = std::getenv(kChildFolder);
  if (folder == nullptr) GTEST_SKIP() << "runs only as the child of FlushFailure";
  const std::string base = std::string(folder) + "/download/";
  const std::vector<bool> done =
      platform::ReplaceFilesWhole({{base + "a.txt", "Buchung A"}, {base + "b.txt", "Buchung B"}});
  std::ofstream(std::string(folder) + "/result")
      << (done.size() == 2 && done[0] ? 'y' : 'n') << (done.size() == 2 && done[1] ? 'y' : 'n');
}

TEST(FlushFailure, AFailedFlushPutsNoFileInPlaceAndLeavesNoTemporary) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  // A container may forbid tracing (ptrace) altogether.
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace cannot trace a process here";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  struct Case {
    const char* what;
    const char* inject;  // strace's fault for syncfs; empty: none
    std::string result;
    std::set<std::string> left;
  };
  const Case cases[] = {
      {"the flush fails", "-e inject=syncfs:error=EIO", "nn", {}},
      {"the flush succeeds", "", "yy", {"a.txt", "b.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kovalo::testing::TempFolder folder("kovalo-flush");
    std::filesystem::create_directory(folder.Path() + "/download");
    // The leak checker cannot run in a traced process: the child goes without it.
    const std::string output = folder.Path() + "/output";
    const std::string command = std::string(kChildFolder) + "='" + folder.Path() +
                                "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "strace -f -qq -o /dev/null "
                                "-e trace=syncfs " +
                                c.inject + " '" + self +
                                "' --gtest_filter=FlushFailureChild.WritesTwoFiles >'" + output +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n"
                                               << kovalo::testing::ReadBytes(output);
    std::filesystem::remove(output);
    EXPECT_EQ(kovalo::testing::ReadBytes(folder.Path() + "/result"), c.result);
    EXPECT_EQ(Names(folder.Path() + "/download"), c.left) << "no temporary file stays behind";
  }
}

}  // namespace
