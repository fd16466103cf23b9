#include "platform/posix/system_path.h"

#include "platform/codepage.h"

namespace platform::posix {

std::optional<std::string> SystemPath(const std::string& ansi_path) {
  if (ansi_path.empty() || ansi_path.find('\0') != std::string::npos) return std::nullopt;
  return ToSystem(ansi_path);
}

}  // namespace platform::posix
