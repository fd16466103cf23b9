// Addresses of the product's web service. The host comes from the build
// (KOVALO_SERVICE_HOST); the environment variable KOVALO_SERVICE_URL
// ("scheme://host[:port]") replaces scheme and host, for tests and staging.
//
// The customer key travels in every request, so the environment may not send
// it anywhere in clear: KOVALO_SERVICE_URL may name https for any host, and
// plain http only for this computer itself (a loopback address: 127.0.0.0/8,
// [::1], localhost). Any other value is ignored with one line on standard
// error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `default_scheme` is "https" or "http"; `path` begins with '/'.
std::string ServiceAddress(const std::string& default_scheme, const std::string& path);

// A value of KOVALO_SERVICE_URL in the form the addresses are built from
// ("scheme://host[:port]", the scheme in lower case, without trailing
// slashes), or nothing when the rule above refuses it: another scheme, http
// to a host that is not loopback, user information, a path, query or
// fragment, a malformed host or port.
std::optional<std::string> AcceptedServiceBase(std::string_view value);

// Whether the URL's host is a loopback address (as above), whatever its
// scheme; false for anything malformed or carrying user information.
bool IsLoopbackUrl(std::string_view url);

}  // namespace platform
