// The lock file is opened without any sharing, so a second open fails while
// we hold it, and with delete-on-close, so the system erases it through our
// handle when we let go: on an orderly end, and also when the process is
// killed. A file that survives anyway (a crash of the machine) holds no
// handle and is simply created anew.
//
// Right after an agent ended, its file can still be pending deletion: a
// virus scanner or another filter driver that looked at it keeps it until it
// lets go, and until then every open says "access denied". Such holds are
// short (the setup restarts the agent within a second), so taking the lock
// is tried again for a while, as replacing a file is.
#include "platform/instance_lock.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/win32/handle.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide.h"

namespace platform {

struct InstanceLock::Held {
  win32::UniqueFile file;
};

namespace {

// A handle that another process keeps open without sharing (a running agent)
// shows as a sharing violation; a byte-range lock on the file as a lock
// violation. Every other failure is a fault of the file or the folder.
LockAttempt Refused(DWORD error) {
  LockAttempt attempt;
  attempt.refusal.held_elsewhere =
      error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  if (!attempt.refusal.held_elsewhere) attempt.refusal.reason = win32::ErrorText(error);
  return attempt;
}

constexpr auto kRetryFor = std::chrono::seconds(3);

// A folder or a read-only file of that name is denied however long we wait.
bool DeniedForGood(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

}  // namespace

LockAttempt InstanceLock::Take(const std::string& path) {
  auto wide = win32::WidePath(path);
  if (!wide) return Refused(ERROR_INVALID_NAME);
  const auto give_up = std::chrono::steady_clock::now() + kRetryFor;
  auto pause = std::chrono::milliseconds(10);
  win32::UniqueFile file;
  for (;;) {
    file.reset(CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr));
    if (file.valid()) break;
    const DWORD error = GetLastError();
    const bool pending =
        error == ERROR_DELETE_PENDING || (error == ERROR_ACCESS_DENIED && !DeniedForGood(*wide));
    if (!pending || std::chrono::steady_clock::now() >= give_up) return Refused(error);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
  auto held = std::make_unique<Held>();
  held->file = std::move(file);
  return {std::unique_ptr<InstanceLock>(new InstanceLock(std::move(held))), {}};
}

InstanceLock::InstanceLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

InstanceLock::~InstanceLock() = default;

}  // namespace platform
