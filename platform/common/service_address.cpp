#include "platform/service_address.h"

#include "platform/environment.h"

namespace platform {

std::string ServiceAddress(const std::string& default_scheme, const std::string& path) {
  if (auto base = SystemEnv("KOVALO_SERVICE_URL"); base && !base->empty()) {
    std::string url = *base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + path;
  }
  return default_scheme + "://" + KOVALO_SERVICE_HOST + path;
}

}  // namespace platform
