#include "platform/win32/wide.h"

#include <windows.h>

#include "platform/codepage.h"
#include "platform/common/utf8.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {

std::optional<std::wstring> WideName(std::string_view local) {
  for (std::size_t pos = 0; pos < local.size();) {
    if (common::NextUtf8(local, pos) == common::kNotUtf8) return std::nullopt;
  }
  return ToWide(local, CodePage::Local);
}

namespace {

// '/' as '\', the form every wide API takes.
std::optional<std::wstring> BackslashedName(std::string_view local) {
  if (local.empty() || local.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::wstring> path = WideName(local);
  if (!path || path->empty()) return std::nullopt;
  for (wchar_t& c : *path)
    if (c == L'/') c = L'\\';
  return path;
}

// The system's own reading of a path: relative to the current folder, with
// "." and ".." taken out, trailing dots and spaces dropped. Nothing when it
// has none.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  for (int attempt = 0; attempt < 3 && size > 0; ++attempt) {
    std::wstring full(size, L'\0');
    const DWORD used = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (used == 0) break;
    if (used < size) {
      full.resize(used);
      return full;
    }
    size = used;  // the current folder changed in between
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> WidePath(std::string_view local) {
  std::optional<std::wstring> path = BackslashedName(local);
  if (!path || path->starts_with(L"\\\\?\\") || path->starts_with(L"\\\\.\\")) return path;
  // Below the classic limit of 260 the plain form keeps every API happy;
  // folders must leave room for an 8.3 name inside them. Beyond it only the
  // "\\?\" form reaches the file, and that form takes the path literally:
  // it must be the full path the system itself would have made of the name.
  constexpr std::size_t kClassicLimit = 248;
  if (path->size() < kClassicLimit) {
    const bool relative = !(path->size() > 2 && (*path)[1] == L':' && (*path)[2] == L'\\') &&
                          !path->starts_with(L"\\\\");
    if (!relative) return path;
  }
  const std::optional<std::wstring> full = FullPath(*path);
  if (!full || full->size() < kClassicLimit) return path;
  if (full->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full->substr(2);
  return L"\\\\?\\" + *full;
}

std::optional<std::wstring> ShellPath(std::string_view local) {
  std::optional<std::wstring> path = BackslashedName(local);
  if (!path) return std::nullopt;
  if (path->starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path->substr(8);
  if (path->starts_with(L"\\\\?\\")) path->erase(0, 4);
  std::optional<std::wstring> full = FullPath(*path);
  return full ? full : path;
}

std::string LocalName(std::wstring_view wide) {
  return FromWide(wide, CodePage::Local);
}

}  // namespace platform::win32
