// The port text of the configuration, as both transfers read it.
#pragma once

#include <optional>
#include <string>

namespace platform::transfer {

// The port a text names: one to five decimal digits, 1 to 65535. Anything
// else (blanks, signs, 0, 70000) names none, and the URL's port stays.
std::optional<int> PortNumber(const std::string& text);

}  // namespace platform::transfer
