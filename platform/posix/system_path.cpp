/*
 * Passes a path on unchanged, without conversion, or refuses it before any system call.
 */
#include "platform/posix/system_path.h"

namespace platform::posix {

std::optional<std::string> SystemPath(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

}  // namespace platform::posix
