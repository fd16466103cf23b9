// The calls of platform/transfer.h over the backend's one transfer.
#include "platform/common/transfer_backend.h"

namespace platform {

TransferResult Transfer(const std::string& url, const std::optional<std::string>& port,
                        const std::optional<std::string>& proxy, const std::string& method,
                        const std::string& body, std::uint64_t max_answer_bytes) {
  return transfer::TransferUntil(std::nullopt, url, port, proxy, method, body, max_answer_bytes);
}

TransferResult TransferWithin(std::chrono::milliseconds total, const std::string& url,
                              const std::optional<std::string>& port,
                              const std::optional<std::string>& proxy, const std::string& method,
                              const std::string& body, std::uint64_t max_answer_bytes) {
  return transfer::TransferUntil(std::chrono::steady_clock::now() + total, url, port, proxy, method,
                                 body, max_answer_bytes);
}

std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body) {
  return Transfer(url, port, proxy, method, body).body;
}

}  // namespace platform
