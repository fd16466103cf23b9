// What each backend supplies behind platform/machine.h; the shared part
// (platform/common/machine.cpp) puts the test seam in front of it.
#pragma once

#include <optional>
#include <string>

namespace platform::backend {

// The computer's name in the system's own form; nothing when it has none.
std::optional<std::string> SystemHostName();

// The processor's revision text (see ProcessorRevision()); a backend builds
// it with ProcessorRevisionFrom() from what the system reports.
std::optional<std::string> SystemProcessorRevision();

}  // namespace platform::backend
