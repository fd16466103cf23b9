// LoadFromURL: one HTTP(S) request, blocking, returning the answer body.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// `port` and `proxy` are the texts of the configuration (or nothing): a port
// text replaces the scheme's port; a proxy text names the proxy ("host:port"
// or a proxy URL). Without a proxy text the usual proxy environment variables
// apply. An empty text counts as nothing.
//
// Returns the answer body, whatever the HTTP status, or nothing when no answer
// arrived: no connection, name not resolved, certificate not trusted, the
// connect time-out or the stall limit passed, or the transfer was aborted.
// Certificates are checked against the system store, or against the bundle
// named by CURL_CA_BUNDLE in the environment.
std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body);

struct TransferLimits {
  std::chrono::milliseconds connect{10000};  // to establish the connection
  std::chrono::milliseconds stall{30000};    // no byte moving in either direction
};
TransferLimits CurrentTransferLimits();
void SetTransferLimits(TransferLimits limits);

// Ends every transfer in flight with "no answer" within about a second and
// makes every later one fail at once. Used by the shutdown.
void AbortTransfers();

}  // namespace platform
