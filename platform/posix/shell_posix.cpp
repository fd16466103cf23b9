#include "platform/shell.h"

namespace platform {

void OpenWithDesktop(const std::string&) {}

}  // namespace platform
