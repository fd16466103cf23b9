#include "tests/windows/posix_environment.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

}  // namespace

int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  const std::wstring wide_name = Wide(name), wide_value = Wide(value);
  // The C library's copy (getenv) first; it drops an empty value, which the
  // system's own environment then holds after all.
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
  return SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str()) ? 0 : -1;
}

int unsetenv(const char* name) {
  const std::wstring wide_name = Wide(name);
  _wputenv_s(wide_name.c_str(), L"");
  SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  return 0;
}
