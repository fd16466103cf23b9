#include <string>

#include "platform/service_probe.h"

namespace platform {

std::string WithoutCredentials(const std::string& text) {
  // The user information ends at the last '@' before the host's end; a
  // password may hold '@', '/' or ':' of its own.
  const std::size_t scheme = text.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos || at < start) return text;
  std::string shown(text, 0, start);
  shown.append("***:***").append(text, at, std::string::npos);
  return shown;
}

}  // namespace platform
