// Decoding of the service's form-encoded answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent/foundation/assoc.h"

namespace kovalo {

AssocRef QUERY_DECODE(std::string_view rx);
// "+" is a blank, "%XY" the byte XY; a "%" without two hexadecimal digits
// behind it stays as it stands.
std::string URL_DECODE(std::string_view txt);
// 0..255 for exactly two hexadecimal digits, else nothing.
std::optional<int> HEX_TO_DEZ(std::string_view hex);

}  // namespace kovalo
