// Program paths (local names: the system's own bytes) as the system wants
// them, for the POSIX backend.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform::posix {

// The path for a system call, or nothing when it is empty or holds a zero
// byte: the system would silently cut it there and act on another path.
std::optional<std::string> SystemPath(const std::string& path);

// ReplaceFileWhole for a path already in the system's own bytes (paths that come
// from the system itself and never pass through program text).
bool ReplaceSystemFile(const std::string& system_path, const std::string& content,
                       FileAccess access);

// Creates the folder (the system's own bytes) and every missing folder above
// it, new ones with `mode` less the umask. True when the folder exists
// afterwards.
bool CreateFolderTree(const std::string& system_path, mode_t mode);

// Retries a system call that was interrupted by a signal.
template <typename F>
auto RetryOnEintr(F call) {
  decltype(call()) result;
  do result = call();
  while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace platform::posix
