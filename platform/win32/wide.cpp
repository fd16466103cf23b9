#include "platform/win32/wide.h"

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

std::optional<std::wstring> WidePath(std::string_view local) {
  if (local.empty() || local.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::wstring> path = WideName(local);
  if (!path || path->empty()) return std::nullopt;
  for (wchar_t& c : *path)
    if (c == L'/') c = L'\\';
  // Below the classic limit of 260 the plain form keeps every API happy;
  // folders must leave room for an 8.3 name inside them.
  constexpr std::size_t kClassicLimit = 248;
  if (path->size() < kClassicLimit || path->starts_with(L"\\\\?\\")) return path;
  const bool drive = path->size() > 2 && (*path)[1] == L':' && (*path)[2] == L'\\';
  if (drive) return L"\\\\?\\" + *path;
  if (path->starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path->substr(2);
  return path;
}

std::string LocalName(std::wstring_view wide) {
  return FromWide(wide, CodePage::Local);
}

}  // namespace platform::win32
