// Without APPDATA the data folder lies below the desktop's per-user data
// folder: $XDG_DATA_HOME, else ~/.local/share.
#include "platform/environment.h"

#include <cstdlib>

#include "platform/codepage.h"
#include "platform/posix/user_folders.h"

extern char** environ;

namespace platform {

// Entries are joined by CR LF with none after the last, then converted as one text.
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
  std::optional<std::string> base = posix::NonEmptyEnv("APPDATA");
  // BaseFolder() ignores a relative XDG_DATA_HOME, whereas APPDATA is taken as it stands.
  if (!base) base = posix::BaseFolder("XDG_DATA_HOME", ".local/share");
  if (!base) return std::nullopt;
  // Stripping first leaves exactly one separator: "/data//" continues as "/data/", and "/" becomes
  // empty and continues as "/".
  return posix::WithoutTrailingSlashes(*base) + "/kovalo_agent/";
}

}  // namespace platform
