// One environment variable, as the agent reads it.
#pragma once

#include <optional>
#include <string>

namespace kovalo {

// The value of one environment variable as ANSI text, nothing when unset.
std::optional<std::string> READ_ENV(const std::string& was);

}  // namespace kovalo
