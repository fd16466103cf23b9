// Addresses of the product's web service. The host comes from the build
// (KOVALO_SERVICE_HOST); the environment variable KOVALO_SERVICE_URL
// ("scheme://host[:port]") replaces scheme and host, for tests and staging.
#pragma once

#include <string>

namespace platform {

// `default_scheme` is "https" or "http"; `path` begins with '/'.
std::string ServiceAddress(const std::string& default_scheme, const std::string& path);

}  // namespace platform
