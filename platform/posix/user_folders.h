// The user's folders as the desktop's rules name them, in the system's own
// bytes and without a trailing slash.
#pragma once

#include <optional>
#include <string>

namespace platform::posix {

// An environment variable that is set and not empty.
std::optional<std::string> NonEmptyEnv(const char* name);

// $HOME, else the home folder of the user database.
std::optional<std::string> HomeFolder();

// A base folder of the desktop's rules: `variable` when it holds an absolute
// path (relative values are to be ignored), else the home folder joined with
// `under_home`, such as ".local/share" or ".config".
std::optional<std::string> BaseFolder(const char* variable, const char* under_home);

// The path without its trailing slashes; "/" itself becomes empty.
std::string WithoutTrailingSlashes(std::string path);

}  // namespace platform::posix
