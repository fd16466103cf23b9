// Whole-file replacement through a temporary file in the same folder that is
// moved over the target, so that readers (and a crash) see either the old or
// the new content.
//
// Windows refuses to replace a file that another process holds open without
// delete sharing: the booking program reading a downloaded file, a virus
// scanner looking at the new one. Such holds are short, so the move is tried
// again for a while before the replacement counts as failed.
#include <windows.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/temporary_files.h"
#include "platform/common/write_failure.h"
#include "platform/files.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr auto kRetryFor = std::chrono::seconds(3);

// A leading dot hides nothing on Windows: the attributes do, and tell the
// system that the file is short-lived. They come off once it is in place.
constexpr DWORD kWhileWritten = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;

std::wstring NewTemporaryName() {
  const std::string name = common::NewTemporaryFileName();
  return std::wstring(name.begin(), name.end());  // ASCII
}

bool WriteAll(HANDLE file, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // Large writes in pieces, so that one call never asks for gigabytes.
    const DWORD piece = left < (std::size_t{1} << 24) ? static_cast<DWORD>(left) : (DWORD{1} << 24);
    DWORD written = 0;
    if (!::WriteFile(file, p, piece, &written, nullptr) || written == 0) return false;
    p += written;
    left -= written;
  }
  return true;
}

WriteFailure FailureOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return WriteFailure::kNoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return WriteFailure::kNoPermission;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return WriteFailure::kFolderMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return WriteFailure::kHeldOpen;
    default:
      return WriteFailure::kOther;
  }
}

// Keeps the system's cause before the clean-up calls overwrite it.
void RecordLastError() {
  common::RecordWriteFailure(FailureOf(GetLastError()));
}

// A file written under its temporary name, not yet in place.
struct Pending {
  std::wstring temp;
  std::wstring target;
};

// Written and flushed to disk under a temporary name beside `path`.
std::optional<Pending> WriteTemporary(const std::string& path, const std::string& content) {
  auto target = win32::WidePath(path);
  if (!target) return std::nullopt;
  const std::size_t sep = target->rfind(L'\\');
  const std::wstring folder = sep == std::wstring::npos ? L"" : target->substr(0, sep + 1);
  const std::wstring name = sep == std::wstring::npos ? *target : target->substr(sep + 1);
  if (name.empty() || name == L"." || name == L".." || name.back() == L':') return std::nullopt;

  std::wstring temp;
  win32::UniqueFile file;
  for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
    temp = folder + NewTemporaryName();
    // No sharing while it is written: nobody reads a half-written file.
    file.reset(
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kWhileWritten, nullptr));
    if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS) {
      RecordLastError();
      return std::nullopt;
    }
  }
  if (!file.valid()) {
    common::RecordWriteFailure(WriteFailure::kOther);
    return std::nullopt;
  }

  bool ok = WriteAll(file.get(), content) && FlushFileBuffers(file.get());
  if (ok) ok = CloseHandle(file.release());
  if (!ok) {
    RecordLastError();
    file.reset();
    DeleteFileW(temp.c_str());
    return std::nullopt;
  }
  return Pending{std::move(temp), std::move(*target)};
}

bool Passing(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

bool Publish(const Pending& pending) {
  const auto give_up = std::chrono::steady_clock::now() + kRetryFor;
  auto pause = std::chrono::milliseconds(10);
  for (;;) {
    if (MoveFileExW(pending.temp.c_str(), pending.target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      // The file keeps the temporary's attributes through the move. Should
      // this fail, the content is in place all the same, only hidden.
      const DWORD attributes = GetFileAttributesW(pending.target.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kWhileWritten) != 0) {
        const DWORD plain = attributes & ~kWhileWritten;
        SetFileAttributesW(pending.target.c_str(), plain == 0 ? FILE_ATTRIBUTE_NORMAL : plain);
      }
      return true;
    }
    const DWORD error = GetLastError();
    // A folder (or a read-only file) of that name stays "access denied"
    // however long we wait.
    const DWORD attributes = GetFileAttributesW(pending.target.c_str());
    const bool lasting = attributes != INVALID_FILE_ATTRIBUTES &&
                         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
    if (!Passing(error) || lasting || std::chrono::steady_clock::now() >= give_up) {
      // Denied for the whole retry although nothing lasting stands there:
      // another program holds the file.
      common::RecordWriteFailure(Passing(error) && !lasting ? WriteFailure::kHeldOpen
                                                            : FailureOf(error));
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
  DeleteFileW(pending.temp.c_str());
  return false;
}

}  // namespace

// The user's profile folders already keep other users out, so Private asks
// for nothing beyond what the folder gives every new file.
bool ReplaceFileWhole(const std::string& path, const std::string& content, FileAccess) {
  common::RecordWriteFailure(WriteFailure::kNone);
  std::optional<Pending> pending = WriteTemporary(path, content);
  return pending && Publish(*pending);
}

std::vector<bool> ReplaceFilesWhole(const std::vector<std::pair<std::string, std::string>>& files,
                                    FileAccess) {
  common::RecordWriteFailure(WriteFailure::kNone);
  std::vector<std::optional<Pending>> pending;
  pending.reserve(files.size());
  // Windows has no flush of a whole file system for ordinary users: each
  // file is flushed on its own, all of them before the first goes into place.
  for (const auto& [path, content] : files) pending.push_back(WriteTemporary(path, content));
  std::vector<bool> done;
  done.reserve(files.size());
  for (const auto& p : pending) done.push_back(p && Publish(*p));
  return done;
}

}  // namespace platform
