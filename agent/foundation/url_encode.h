// Percent-encoding of request values.
#pragma once

#include <string>
#include <string_view>

namespace kovalo {

std::string URL_ENCODE(std::string_view txt);
// Appends the encoding of `txt` to `out` (no temporary copy; large files).
void AppendUrlEncoded(std::string& out, std::string_view txt);
std::string DEZ_TO_HEX(unsigned long long d, int i);

}  // namespace kovalo
