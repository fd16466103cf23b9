#include "tests/support/binaries.h"

#include <cstdlib>

namespace kovalo::testing {

std::string BinaryDir() {
  const char* dir = std::getenv("KOVALO_BINARY_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return KOVALO_BINARY_DIR;
}

std::string SourceDir() {
  const char* dir = std::getenv("KOVALO_SOURCE_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
#ifdef KOVALO_SOURCE_DIR
  return KOVALO_SOURCE_DIR;
#else
  return "";
#endif
}

std::string AgentBinary() {
  return BinaryDir() + "/agent/kovalo_agent";
}

std::string InquiryLibrary() {
  return BinaryDir() + "/inquiry/libKOVALO.so";
}

}  // namespace kovalo::testing
