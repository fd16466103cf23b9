#include "platform/checksum.h"

namespace platform {

std::int32_t Crc32OfText(std::string_view) { return 0; }

}  // namespace platform
