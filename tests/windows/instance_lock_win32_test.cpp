// The single-instance lock on Windows, also against another process that
// holds it and one that was killed while holding it.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/instance_lock.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::HelperProgram;
using kovalo::wintest::Process;
using kovalo::wintest::TempFolder;
using kovalo::wintest::WaitFor;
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

}  // namespace
