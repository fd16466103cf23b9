// Which proxy a request goes through on Windows.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace platform::winhttp {

enum class RouteState {
  kReady,     // go (through `proxy`, or straight to the server without one)
  kUnusable,  // the configured proxy text names no proxy WinHTTP can use
  kAborted,   // the stop flag was raised while the transfer waited for discovery
};

struct Route {
  RouteState state = RouteState::kReady;
  std::optional<std::wstring> proxy;   // nothing: straight to the server
  std::optional<std::wstring> bypass;  // hosts the proxy is not used for
  // From the configured proxy text ("http://user:password@host:port"), for a
  // proxy that asks for them; never asked of the user.
  std::optional<std::wstring> user;
  std::optional<std::wstring> password;
};

// With a proxy text from the configuration ("host:port" or "http://host:port",
// optionally with "user:password@"), that proxy; without one, what the
// user's system settings give for `url`: automatic detection or a
// configuration script when switched on, else the fixed proxy with its
// exceptions, else none. A discovery that has not answered by `wait_until`
// (a part of the connect limit) goes on in the background, and the fixed
// proxy or none serves meanwhile, as it does when discovery fails. Gives
// up, within a slice, once `stop` is raised.
Route ProxyFor(const std::wstring& url, const std::optional<std::string>& configured,
               std::chrono::steady_clock::time_point wait_until, const std::atomic<bool>& stop);

// The next transfer asks discovery again instead of taking what it found
// last: called after a transfer that brought no answer (the proxy it named
// may be the reason). A lookup still running is left to finish; its answer
// counts. A change of this computer's addresses does the same on its own.
void RediscoverProxies();

}  // namespace platform::winhttp
