// The processor's revision as Linux describes it in /proc/cpuinfo.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::posix {

// The revision text (see platform::ProcessorRevision()) from the "model" and
// "stepping" lines of the first processor in a /proc/cpuinfo text; nothing
// when either is missing or not a decimal number.
std::optional<std::string> RevisionFromCpuinfo(std::string_view cpuinfo);

}  // namespace platform::posix
