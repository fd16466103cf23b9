#include "platform/transfer.h"

namespace platform {

std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body) {
  return Transfer(url, port, proxy, method, body).body;
}

}  // namespace platform
