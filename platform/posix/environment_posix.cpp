#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/codepage.h"

extern char** environ;

namespace platform {
namespace {

std::optional<std::string> NonEmptyEnv(const char* name) {
  auto value = SystemEnv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> HomeFolder() {
  if (auto home = NonEmptyEnv("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "/" ? std::string() : path;
}

}  // namespace

std::string EnvParam() {
  std::string all;
  for (char** entry = environ; entry && *entry; ++entry) {
    if (!all.empty()) all += "\r\n";
    all += *entry;
  }
  return FromSystem(all, CodePage::Oem);
}

std::optional<std::string> SystemEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> DataFolder() {
  std::optional<std::string> base;
  if (auto appdata = NonEmptyEnv("APPDATA")) {
    base = *appdata;
  } else if (auto xdg = NonEmptyEnv("XDG_DATA_HOME"); xdg && xdg->front() == '/') {
    // Relative values are to be ignored, as the desktop's own rules say.
    base = *xdg;
  } else if (auto home = HomeFolder()) {
    base = WithoutTrailingSlashes(*home) + "/.local/share";
  }
  if (!base) return std::nullopt;
  return FromSystem(WithoutTrailingSlashes(*base)) + "/kovalo_agent/";
}

}  // namespace platform
