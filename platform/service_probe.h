// A look at the way to the service for a support report, step by step: the
// name lookup, the proxy, the connection, the certificate, the answer and
// this computer's clock against the service's. It sends one GET of a page
// that changes nothing on the service (the help page), never an exchange
// request, and nothing of the customer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProbeStep {
  std::string name;    // the step: "Proxy", "Verbindung", ... (UTF-8)
  bool ok = false;     // the step went through
  std::string detail;  // what it found, a local name (UTF-8); no password
};

struct ServiceProbe {
  std::vector<ProbeStep> steps;
  // This computer's clock minus the service's Date header, in seconds;
  // nothing when no Date came.
  std::optional<std::int64_t> clock_offset_seconds;
};

// Probes `url` (https://host/page) with the port and proxy settings the
// exchange uses (platform/transfer.h), within the connect limit and about
// 15 s in all. Blocks the calling thread.
ServiceProbe ProbeService(const std::string& url, const std::optional<std::string>& port,
                          const std::optional<std::string>& proxy);

// A proxy text with its "user:password@" replaced by "***:***@", for
// anything that shows it.
std::string WithoutCredentials(const std::string& proxy_text);

}  // namespace platform
