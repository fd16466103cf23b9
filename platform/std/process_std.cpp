#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void EndProcess(int code) {
  // Nothing else runs on the way out (no exit handlers, no destructors of
  // statics that other threads may still use), so buffered output goes now.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace platform
