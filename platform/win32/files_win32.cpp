/*
 * Looks up, creates, deletes, lists and reads files and folders through the wide-character Win32
 * calls. The public functions take std::string paths and turn them into wide ones with
 * win32::WidePath; where that yields nothing, they report failure or an empty result without
 * touching the disk. File queries go through RegularFile, while CreateFolders and FreeSpace rely
 * on FirstCreatable to know where a path's root ends. No state is kept between calls.
 */
#include "platform/files.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

std::optional<WIN32_FILE_ATTRIBUTE_DATA> AttributesOf(const std::string& path) {
  auto wide = win32::WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!wide || !GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  return data;
}

// A folder counts as absent here, so FileExists, StampOf and FileSize give the same answer for it
// as for a missing file.
std::optional<WIN32_FILE_ATTRIBUTE_DATA> RegularFile(const std::string& path) {
  auto data = AttributesOf(path);
  if (!data || (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return data;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeFolder(const std::wstring& path) {
  // CreateDirectoryW also fails when the folder is already there, which counts as success; a file
  // of that name does not.
  return CreateDirectoryW(path.c_str(), nullptr) || IsFolder(path);
}

// Where the folders of a path begin: after "C:\", "\\server\share\" or the
// "\\?\" forms of both, which cannot be created.
std::size_t FirstCreatable(const std::wstring& path) {
  std::size_t start = 0;
  // The longest prefix is tested first, as the shorter ones match it too.
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    start = 8;
  } else if (path.starts_with(L"\\\\?\\")) {
    start = 4;
  } else if (path.starts_with(L"\\\\")) {
    start = 2;
  } else {
    return path.size() >= 2 && path[1] == L':' ? 3 : 1;
  }
  if (start != 4) {  // server and share
    // For "\\server\share\data" the separators are found at 8 and 14, so the result is 15, where
    // "data" begins.
    std::size_t server_end = path.find(L'\\', start);
    if (server_end == std::wstring::npos) return path.size();
    std::size_t share_end = path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? path.size() : share_end + 1;
  }
  return start + 3;  // "\\?\C:\"
}

constexpr std::int64_t kUnixEpochIn100ns = 116444736000000000LL;

}  // namespace

char FolderSeparator() {
  return '\\';
}

bool WindowsNameRules() {
  return true;
}

bool FileExists(const std::string& path) {
  return RegularFile(path).has_value();
}

std::optional<FileStamp> StampOf(const std::string& path) {
  auto data = RegularFile(path);
  if (!data) return std::nullopt;
  const std::uint64_t size =
      (static_cast<std::uint64_t>(data->nFileSizeHigh) << 32) | data->nFileSizeLow;
  const std::int64_t written = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(data->ftLastWriteTime.dwHighDateTime) << 32) |
      data->ftLastWriteTime.dwLowDateTime);
  // FILETIME counts 100 ns steps from 1601, the stamp nanoseconds from 1970: 116444736010000000
  // becomes 1000000000, one second. Earlier times come out negative.
  return FileStamp{size, (written - kUnixEpochIn100ns) * 100};
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  auto stamp = StampOf(path);
  if (!stamp) return std::nullopt;
  return stamp->size;
}

bool EraseFile(const std::string& path) {
  auto wide = win32::WidePath(path);
  return wide && DeleteFileW(wide->c_str());
}

bool CreateFolder(const std::string& path) {
  auto wide = win32::WidePath(path);
  return wide && MakeFolder(*wide);
}

bool CreateFolders(const std::string& path) {
  auto wide = win32::WidePath(path);
  if (!wide) return false;
  // A failure above shows in the last step, which alone decides.
  for (std::size_t sep = wide->find(L'\\', FirstCreatable(*wide)); sep != std::wstring::npos;
       sep = wide->find(L'\\', sep + 1)) {
    if (sep > 0 && (*wide)[sep - 1] != L'\\') MakeFolder(wide->substr(0, sep));
  }
  return MakeFolder(*wide);
}

bool FolderExists(const std::string& path) {
  auto wide = win32::WidePath(path);
  return wide && IsFolder(*wide);
}

std::optional<std::uint64_t> FreeSpace(const std::string& path) {
  auto wide = win32::WidePath(path);
  if (!wide || wide->empty()) return std::nullopt;
  std::wstring at = *wide;
  // A path that does not exist yet is answered by its nearest existing parent: "C:\a\b" is tried
  // first, then "C:\a\", then "C:\". At the root the search gives up.
  const std::size_t root = FirstCreatable(at);
  for (;;) {
    ULARGE_INTEGER available{};
    // The quota's view: what this user may still write.
    if (GetDiskFreeSpaceExW(at.c_str(), &available, nullptr, nullptr)) return available.QuadPart;
    const DWORD error = GetLastError();
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND && error != ERROR_DIRECTORY)
      return std::nullopt;
    while (at.size() > root && at.back() == L'\\') at.pop_back();
    const std::size_t sep = at.rfind(L'\\');
    if (sep == std::wstring::npos || sep + 1 < root || at.size() <= root) return std::nullopt;
    // The separator stays on, since "C:" alone would mean the current folder of that drive.
    at = at.substr(0, sep + 1);
  }
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  auto wide = win32::WidePath(folder);
  if (!wide) return names;
  if (wide->back() != L'\\') *wide += L'\\';
  *wide += L'*';
  WIN32_FIND_DATAW entry{};
  win32::UniqueFind find(
      FindFirstFileExW(wide->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
  // A folder that cannot be opened gives the same empty list as one without entries.
  if (!find.valid()) return names;
  do {
    std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    // Converted at once, because the view points into entry, which the next FindNextFileW
    // overwrites.
    names.push_back(win32::LocalName(name));
  } while (FindNextFileW(find.get(), &entry));
  return names;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  auto wide = win32::WidePath(path);
  if (!wide) return false;
  // Writers, renamers and deleters may go on: the booking program writes the
  // upload files while we look.
  win32::UniqueFile file(CreateFileW(wide->c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  LARGE_INTEGER size{};
  // The size is a hint only: a writer may still be appending.
  if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
    out.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  std::size_t used = 0;
  for (;;) {
    // The spare byte added to the size lets an unchanged file finish without growing the buffer:
    // 100 bytes fill 100 of 101, and the next read asks for one byte and gets none. With no size
    // known it starts at 65536 and doubles.
    if (used == out.size()) out.resize(out.empty() ? 65536 : out.size() * 2);
    const std::size_t room = out.size() - used;
    // ReadFile takes a 32-bit count, so one read asks for 16 MiB at most and the cast cannot cut
    // the number short.
    const DWORD ask = room > (DWORD{1} << 24) ? (DWORD{1} << 24) : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!::ReadFile(file.get(), out.data() + used, ask, &got, nullptr)) {
      out.clear();
      return false;
    }
    if (got == 0) break;
    used += got;
  }
  out.resize(used);
  return true;
}

}  // namespace platform
