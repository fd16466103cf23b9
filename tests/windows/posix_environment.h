// setenv and unsetenv for the tests that are cross-built unchanged: the C
// library of Windows has _putenv_s instead, whose empty value removes the
// variable.
#pragma once

#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
