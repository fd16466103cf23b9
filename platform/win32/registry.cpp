/*
 * Reads, writes and deletes single registry values and puts system error codes into words. Each
 * registry access opens its key with only the right it needs, and a UniqueKey closes it on every
 * way out. Reads turn any failure into an empty result, while writing and deleting return the
 * status code.
 */
#include "platform/win32/registry.h"

#include <cstring>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform::win32 {

std::optional<std::vector<BYTE>> ReadValue(HKEY root, const wchar_t* key, const wchar_t* name,
                                           REGSAM view) {
  UniqueKey opened;
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE | view, &raw) != ERROR_SUCCESS)
    return std::nullopt;
  opened.reset(raw);
  std::vector<BYTE> data(256);
  // `size` goes in as the buffer's size and comes back as the value's. A value of 600 bytes fails
  // the first pass with ERROR_MORE_DATA and fits the second. It may grow between calls, hence
  // further tries, but no more than four.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(data.size());
    const LONG result = RegQueryValueExW(opened.get(), name, nullptr, nullptr, data.data(), &size);
    if (result == ERROR_SUCCESS) {
      data.resize(size);
      return data;
    }
    if (result != ERROR_MORE_DATA) return std::nullopt;
    data.resize(size);
  }
  return std::nullopt;
}

std::optional<std::wstring> ReadText(HKEY root, const wchar_t* key, const wchar_t* name,
                                     REGSAM view) {
  auto data = ReadValue(root, key, name, view);
  if (!data) return std::nullopt;
  // The division drops an odd last byte: 7 bytes give 3 characters.
  std::wstring text(data->size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
  // Stored texts may or may not carry their terminating zero.
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

LONG WriteText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text) {
  HKEY raw = nullptr;
  // Opens the key if it exists, otherwise creates it.
  LONG result = RegCreateKeyExW(root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, &raw, nullptr);
  if (result != ERROR_SUCCESS) return result;
  UniqueKey opened(raw);
  // The size counts bytes and includes the terminating zero: "abc" is stored as 8.
  return RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY raw = nullptr;
  LONG result = RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &raw);
  if (result == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (result != ERROR_SUCCESS) return result;
  UniqueKey opened(raw);
  result = RegDeleteValueW(opened.get(), name);
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer and stores its address through the cast pointer, so LocalFree
  // must release it. Inserts stay unexpanded because no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "Fehler " + std::to_string(code);
  return LocalName(text);
}

}  // namespace platform::win32
