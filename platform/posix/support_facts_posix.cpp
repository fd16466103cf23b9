// Linux: /etc/os-release and uname; the desktop folder from XDG's
// user-dirs.dirs; the arguments from /proc.
#include <sys/stat.h>
#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "platform/posix/user_folders.h"
#include "platform/shell.h"
#include "platform/support_facts.h"

namespace platform {
namespace {

// The value of NAME="value" or NAME=value on a line of os-release.
std::optional<std::string> OsReleaseValue(const std::string& name) {
  // The first file that has the key wins. A file that cannot be opened yields no lines, so the
  // loop simply moves on to the next one.
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with(name + "=")) continue;
      std::string value = line.substr(name.size() + 1);
      // The length check keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return std::nullopt;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_DESKTOP_DIR="$HOME/Schreibtisch" of user-dirs.dirs.
std::optional<std::string> UserDirsDesktop(const std::string& home) {
  const std::optional<std::string> config = posix::BaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  std::ifstream in(*config + "/user-dirs.dirs");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("XDG_DESKTOP_DIR=")) continue;
    // 16 is the length of "XDG_DESKTOP_DIR=".
    std::string value = line.substr(16);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    // With home "/home/a", "$HOME/Schreibtisch" becomes "/home/a/Schreibtisch"; other relative
    // values are refused below.
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (!value.starts_with("/")) return std::nullopt;
    return posix::WithoutTrailingSlashes(value);
  }
  return std::nullopt;
}

}  // namespace

std::string SystemDescription() {
  std::string text = OsReleaseValue("PRETTY_NAME").value_or("Linux");
  struct utsname u {};
  if (::uname(&u) == 0) text += std::string(", ") + u.sysname + " " + u.release + " " + u.machine;
  return text;
}

std::optional<std::string> DesktopFolder() {
  const std::optional<std::string> home = posix::HomeFolder();
  if (!home) return std::nullopt;
  // The configured folder may not exist on disk; then "Desktop" under the home folder gets its
  // chance.
  if (std::optional<std::string> desktop = UserDirsDesktop(*home); desktop && IsFolder(*desktop))
    return desktop;
  const std::string fallback = posix::WithoutTrailingSlashes(*home) + "/Desktop";
  if (IsFolder(fallback)) return fallback;
  return std::nullopt;
}

void ShowFileInFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // The slash stays on, so that "/x" gives "/" and not an empty path, which SystemPath turns down.
  OpenWithDesktop(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));
}

std::vector<std::string> ProgramArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> args;
  std::string arg;
  // A zero byte ends each argument, so two in a row keep an empty one: "prog\0-a\0\0" gives
  // "prog", "-a" and "".
  for (char c : all.str()) {
    if (c != '\0') {
      arg += c;
      continue;
    }
    args.push_back(std::move(arg));
    // A moved-from string has no guaranteed content, so it is emptied before the next argument.
    arg.clear();
  }
  // Drops the program's own name. The list is empty when /proc could not be read, and erasing from
  // it then would be undefined.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace platform
