// Small helpers over the registry for the backend's few values.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::win32 {

// A value's data, or nothing when the key or the value is missing.
// `view` is 0 or one of KEY_WOW64_64KEY / KEY_WOW64_32KEY.
std::optional<std::vector<BYTE>> ReadValue(HKEY root, const wchar_t* key, const wchar_t* name,
                                           REGSAM view = 0);
std::optional<std::wstring> ReadText(HKEY root, const wchar_t* key, const wchar_t* name,
                                     REGSAM view = 0);

// ERROR_SUCCESS or the system's error code.
LONG WriteText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& text);
// Succeeds also when the value (or its key) was not there.
LONG DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name);

// The system's description of an error code, UTF-8, without the line end.
std::string ErrorText(DWORD code);

}  // namespace platform::win32
