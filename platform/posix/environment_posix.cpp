#include "platform/environment.h"

namespace platform {

std::string EnvParam() { return {}; }
std::optional<std::string> SystemEnv(const char*) { return std::nullopt; }
std::optional<std::string> DataFolder() { return std::nullopt; }

}  // namespace platform
