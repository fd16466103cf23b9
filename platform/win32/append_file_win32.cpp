// Appending to a log-like file, and renaming one file to another's name.
#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {

bool AppendLine(const std::string& path, const std::string& text, const std::string& line_end,
                std::string_view file_start) {
  auto wide = win32::WidePath(path);
  if (!wide) return false;
  // Append rights without write rights: every write lands at the end,
  // whatever the file pointer says. Readers (the log viewer, an editor) and
  // a rename of the file may go on meanwhile.
  win32::UniqueFile file(CreateFileW(wide->c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return false;
  std::string out;
  if (size.QuadPart == 0) {
    out = file_start;
  } else if (!line_end.empty()) {
    std::string tail(static_cast<std::size_t>(std::min<LONGLONG>(size.QuadPart, line_end.size())),
                     '\0');
    const ULONGLONG at = static_cast<ULONGLONG>(size.QuadPart) - tail.size();
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(file.get(), tail.data(), static_cast<DWORD>(tail.size()), &got, &where) ||
        got != tail.size() || tail != line_end) {
      out = line_end;
    }
  }
  out += text;
  if (out.size() > MAXDWORD) return false;
  DWORD put = 0;
  // Flushed: a power cut must not take a line the journal already wrote.
  return WriteFile(file.get(), out.data(), static_cast<DWORD>(out.size()), &put, nullptr) &&
         put == out.size() && FlushFileBuffers(file.get());
}

bool MoveFileOver(const std::string& from, const std::string& to) {
  auto wide_from = win32::WidePath(from);
  auto wide_to = win32::WidePath(to);
  return wide_from && wide_to &&
         MoveFileExW(wide_from->c_str(), wide_to->c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to) {
  auto wide_from = win32::WidePath(from);
  auto wide_to = win32::WidePath(to);
  if (!wide_from || !wide_to) return MoveResult::kFailed;
  // Without MOVEFILE_REPLACE_EXISTING the system itself refuses an existing
  // target, in the same step.
  if (MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_WRITE_THROUGH))
    return MoveResult::kMoved;
  switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return MoveResult::kTargetExists;
    case ERROR_FILE_NOT_FOUND:
      return MoveResult::kSourceMissing;
    // Opened by a program that shares neither deleting nor renaming (most
    // programs while they write a file).
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return MoveResult::kHeldOpen;
    default:
      return MoveResult::kFailed;
  }
}

std::string_view Utf8FileStart() {
  return "\xEF\xBB\xBF";
}

}  // namespace platform
