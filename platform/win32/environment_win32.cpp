/*
 * Reads the process environment as UTF-16 and hands it on in the program's local form, or in the
 * OEM page for the full listing. Single lookups keep an unset variable (nothing) apart from an
 * empty one.
 */
#include "platform/environment.h"

#include <windows.h>

#include "platform/codepage.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

std::optional<std::wstring> WideEnv(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    // An empty value also returns 0 and may leave the error code untouched, so a stale "not found"
    // must be cleared first.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    // The loop asks again because the value may have grown in between.
    value.resize(n);  // n counts the terminating zero when the buffer was short
  }
}

}  // namespace

std::string EnvParam() {
  std::wstring all;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      // Entries such as "=C:=C:\work" are the shell's drive folders, not variables.
      if (entry[0] == L'=') continue;
      if (!all.empty()) all += L"\r\n";
      all += entry;
    }
    FreeEnvironmentStringsW(block);
  }
  // Characters that CP850 lacks become '?'.
  return FromSystem(win32::LocalName(all), CodePage::Oem);
}

std::optional<std::string> SystemEnv(const char* name) {
  auto wide_name = win32::WideName(name);
  if (!wide_name || wide_name->empty()) return std::nullopt;
  auto value = WideEnv(wide_name->c_str());
  if (!value) return std::nullopt;
  return win32::LocalName(*value);
}

std::optional<std::string> DataFolder() {
  auto base = SystemEnv("APPDATA");
  if (!base || base->empty()) return std::nullopt;
  while (!base->empty() && (base->back() == '\\' || base->back() == '/')) base->pop_back();
  // A value made only of separators counts as no folder.
  if (base->empty()) return std::nullopt;
  return *base + "\\kovalo_agent\\";
}

}  // namespace platform
