// setenv, unsetenv and gmtime_r for the tests that are cross-built
// unchanged. Values are UTF-8, as on Linux, and reach the process
// environment the platform reads as wide text; an empty value stays a value.
#pragma once

#include <ctime>

int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);

inline std::tm* gmtime_r(const std::time_t* time, std::tm* out) {
  return gmtime_s(out, time) == 0 ? out : nullptr;
}
