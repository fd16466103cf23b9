// CRC-32 (IEEE 802.3, as zlib computes it) of a zero-terminated text: the
// bytes up to, not including, the first zero byte. Returned as the signed
// 32-bit number that the outside checksum library handed back.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

std::int32_t Crc32OfText(std::string_view text);

}  // namespace platform
