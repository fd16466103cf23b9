// The lock file of an agent that has just ended can still be pending
// deletion while another program holds it; the next start waits briefly for
// it instead of refusing to start.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/instance_lock.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::TempFolder;
using kovalo::wintest::Wide;
using kovalo::wintest::WriteBytes;
using namespace std::chrono_literals;

// A handle that marks the file for deletion and keeps it, as a scanner that
// looked at the file does after the agent closed it.
HANDLE HoldPendingDeletion(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

// Whether an open as the lock's own is refused as Windows refuses a file
// pending deletion ("access denied"), before any sharing is looked at.
bool RefusesAsPending(const std::string& path) {
  HANDLE probe = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_ALWAYS, 0, nullptr);
  const DWORD seen = GetLastError();
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return seen == ERROR_ACCESS_DENIED || seen == ERROR_DELETE_PENDING;
}

TEST(InstanceLockPendingWindows, AFilePendingDeletionIsWaitedForBriefly) {
  TempFolder dir;
  const std::string path = dir.File("kovalo.blk");
  ASSERT_TRUE(WriteBytes(path, ""));
  HANDLE holder = HoldPendingDeletion(path);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
  if (!RefusesAsPending(path)) {
    CloseHandle(holder);
    GTEST_SKIP() << "this system does not report a file pending deletion as Windows does "
                    "(Wine: a sharing violation)";
  }

  std::thread release([holder] {
    std::this_thread::sleep_for(500ms);
    CloseHandle(holder);
  });
  platform::LockAttempt attempt = platform::InstanceLock::Take(path);
  release.join();
  ASSERT_TRUE(attempt.lock) << attempt.refusal.reason;
  EXPECT_TRUE(platform::FileExists(path));
}

TEST(InstanceLockPendingWindows, OneThatStaysPendingIsToldAfterTheWait) {
  TempFolder dir;
  const std::string path = dir.File("kovalo.blk");
  ASSERT_TRUE(WriteBytes(path, ""));
  HANDLE holder = HoldPendingDeletion(path);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();
  if (!RefusesAsPending(path)) {
    CloseHandle(holder);
    GTEST_SKIP() << "this system does not report a file pending deletion as Windows does "
                    "(Wine: a sharing violation)";
  }
  platform::LockAttempt attempt = platform::InstanceLock::Take(path);
  CloseHandle(holder);
  EXPECT_FALSE(attempt.lock);
  EXPECT_FALSE(attempt.refusal.held_elsewhere) << "no running agent holds it";
  EXPECT_FALSE(attempt.refusal.reason.empty());
}

}  // namespace
