// The names of the temporary files behind ReplaceFileWhole, shared by the
// backends that write them and the sweep that removes what a crash left.
#pragma once

#include <string>

namespace platform::common {

// A fresh temporary name of the agent's own pattern (see files.h), without a
// folder; ASCII only, so every backend can take it as it stands.
std::string NewTemporaryFileName();

}  // namespace platform::common
