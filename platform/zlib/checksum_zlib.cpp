/*
 * Computes zlib's CRC-32 of a text up to its first NUL byte, returned as a signed number.
 */
#include "platform/checksum.h"

#include <zlib.h>

namespace platform {

std::int32_t Crc32OfText(std::string_view text) {
  std::string_view summed = text.substr(0, text.find('\0'));
  auto crc = static_cast<std::uint32_t>(
      crc32_z(0L, reinterpret_cast<const Bytef*>(summed.data()), summed.size()));
  return static_cast<std::int32_t>(crc);
}

}  // namespace platform
