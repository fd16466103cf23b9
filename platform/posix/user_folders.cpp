/*
 * Finds per-user folders from the environment, falling back to the password database for the home
 * folder. A variable set to an empty text counts as unset throughout.
 */
#include "platform/posix/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/environment.h"

namespace platform::posix {

std::optional<std::string> NonEmptyEnv(const char* name) {
  auto value = SystemEnv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> HomeFolder() {
  if (auto home = NonEmptyEnv("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{}, *found = nullptr;
  // A return of 0 with `found` null means the user has no entry, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

std::optional<std::string> BaseFolder(const char* variable, const char* under_home) {
  // A relative value is ignored and the folder below home is used instead.
  if (auto value = NonEmptyEnv(variable); value && value->front() == '/') {
    return WithoutTrailingSlashes(*value);
  }
  if (auto home = HomeFolder()) return WithoutTrailingSlashes(*home) + "/" + under_home;
  return std::nullopt;
}

// The root becomes empty, so appending "/" and a name never doubles the slash.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "/" ? std::string() : path;
}

}  // namespace platform::posix
