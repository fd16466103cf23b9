// How the service checks talk to the reference service: the platform's own
// transfer, as the agent and the inquiry library use it.
#pragma once

#include <optional>
#include <string>

#include "platform/transfer.h"

namespace kovalo::testing {

inline std::optional<std::string> Post(const std::string& url, const std::string& body) {
  return platform::LoadFromURL(url, std::nullopt, std::nullopt, "POST", body);
}

inline std::optional<std::string> Get(const std::string& url) {
  return platform::LoadFromURL(url, std::nullopt, std::nullopt, "GET", "");
}

}  // namespace kovalo::testing
