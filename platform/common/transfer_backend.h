// What each transfer backend (curl/, winhttp/) provides beneath the calls of
// platform/transfer.h, which platform/common/transfer_load.cpp makes of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/transfer.h"

namespace platform::transfer {

// Transfer() as platform/transfer.h says; with a deadline, also no answer
// once it has passed, whatever the transfer is doing then (the reason is
// kConnectTimeout before the connection stands, kStalled after).
TransferResult TransferUntil(std::optional<std::chrono::steady_clock::time_point> deadline,
                             const std::string& url, const std::optional<std::string>& port,
                             const std::optional<std::string>& proxy, const std::string& method,
                             const std::string& body, std::uint64_t max_answer_bytes);

}  // namespace platform::transfer
