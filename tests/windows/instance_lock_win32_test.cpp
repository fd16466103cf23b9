// The single-instance lock on Windows, also against another process that
// holds it and one that was killed while holding it.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/win32/registry.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::HelperProgram;
using kovalo::wintest::Process;
using kovalo::wintest::TempFolder;
using kovalo::wintest::WaitFor;
using kovalo::wintest::Wide;
using kovalo::wintest::WriteBytes;
using namespace std::chrono_literals;

TEST(InstanceLockWindows, SecondTakeFailsAndTheEndErasesTheFile) {
  TempFolder dir("kovalo-lock \xC3\xA4");
  const std::string path = dir.File("kovalo.blk");
  auto first = platform::InstanceLock::Acquire(path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_FALSE(platform::InstanceLock::Acquire(path));
  EXPECT_FALSE(platform::EraseFile(path)) << "the held lock must not be erasable";
  first.reset();
  EXPECT_FALSE(platform::FileExists(path));
  EXPECT_TRUE(platform::InstanceLock::Acquire(path));
}

TEST(InstanceLockWindows, ALeftOverFileDoesNotBlock) {
  TempFolder dir;
  const std::string path = dir.File("kovalo.blk");
  ASSERT_TRUE(WriteBytes(path, "left behind"));
  auto lock = platform::InstanceLock::Acquire(path);
  ASSERT_TRUE(lock);
  EXPECT_EQ(platform::FileSize(path), 0u);
}

TEST(InstanceLockWindows, AnotherProcessBlocksUntilItIsKilled) {
  TempFolder dir;
  const std::string path = dir.File("kovalo.blk");
  const std::string ready = dir.File("ready");
  Process holder;
  ASSERT_TRUE(holder.Start(HelperProgram("lock_holder.exe"), {path, ready}));
  ASSERT_TRUE(WaitFor([&] { return platform::FileExists(ready); }, 20s));
  EXPECT_FALSE(platform::InstanceLock::Acquire(path));
  holder.Kill();
  // The killed holder's handle is gone with it; its file does not block.
  auto lock = platform::InstanceLock::Acquire(path);
  EXPECT_TRUE(lock);
}

// Only another process's handle means "already running". Any other fault (a
// read-only leftover, a wrong ACL; here a folder in the file's place, since
// Wine running as root writes a read-only file all the same) is told in the
// system's words and leaves the path as it was.
TEST(InstanceLockWindows, OnlyAnotherHolderCountsAsRunningAnyOtherFailureSaysWhy) {
  TempFolder dir;
  const std::string folder = dir.File("kovalo.blk");
  ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
  const auto refused = platform::InstanceLock::Take(folder);
  EXPECT_FALSE(refused.lock);
  EXPECT_FALSE(refused.refusal.held_elsewhere);
  EXPECT_EQ(refused.refusal.reason, platform::win32::ErrorText(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(GetFileAttributesW(Wide(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY);

  const std::string path = dir.File("held.blk");
  const std::string ready = dir.File("ready");
  Process holder;
  ASSERT_TRUE(holder.Start(HelperProgram("lock_holder.exe"), {path, ready}));
  ASSERT_TRUE(WaitFor([&] { return platform::FileExists(ready); }, 20s));
  const auto attempt = platform::InstanceLock::Take(path);
  EXPECT_FALSE(attempt.lock);
  EXPECT_TRUE(attempt.refusal.held_elsewhere);
  EXPECT_EQ(attempt.refusal.reason, "");
  holder.Kill();
}

}  // namespace
