#include "platform/process.h"

#include <cstdlib>

namespace platform {

void EndProcess(int code) { std::_Exit(code); }

}  // namespace platform
