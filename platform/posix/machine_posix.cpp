/*
 * Asks the system for the host name on each call, but reads /proc/cpuinfo only on the first; that
 * answer is kept, even when it is nothing.
 */
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/common/machine_backend.h"
#include "platform/posix/cpuinfo.h"

namespace platform::backend {

std::optional<std::string> SystemHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname() need not terminate a name it cuts short; the last byte, left out here, stays
  // zero.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

std::optional<std::string> SystemProcessorRevision() {
  // The processor does not change while the program runs; every upload asks.
  static const std::optional<std::string> revision = []() -> std::optional<std::string> {
    std::ifstream file("/proc/cpuinfo");
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return posix::RevisionFromCpuinfo(text.str());
  }();
  return revision;
}

}  // namespace platform::backend
