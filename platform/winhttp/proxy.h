// Which proxy a request goes through on Windows.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform::winhttp {

struct Route {
  bool usable = true;                  // false: the configured proxy cannot be used
  std::optional<std::wstring> proxy;   // nothing: straight to the server
  std::optional<std::wstring> bypass;  // hosts the proxy is not used for
};

// With a proxy text from the configuration ("host:port" or "http://host:port"),
// that proxy; without one, what the user's system settings give for `url`:
// automatic detection or a configuration script when switched on, else the
// fixed proxy with its exceptions, else none. `limit` bounds the lookup.
Route ProxyFor(const std::wstring& url, const std::optional<std::string>& configured,
               std::chrono::milliseconds limit);

}  // namespace platform::winhttp
