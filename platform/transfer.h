// LoadFromURL: one HTTP(S) request, blocking, returning the answer body.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// `port` and `proxy` are the texts of the configuration (or nothing): a port
// text replaces the scheme's port; a proxy text names the proxy ("host:port"
// or "http://host:port"). Without a proxy text the user's proxy settings on
// this system apply, except to a loopback address (platform/service_address.h),
// which is always reached directly. An empty text counts as nothing.
//
// Returns the answer body, whatever the HTTP status, or nothing when no answer
// arrived: no connection, name not resolved, certificate not trusted, one of
// the limits below was passed, or the transfer was aborted.
// Certificates are checked against the system's trust store.
std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body);

// What a transfer may take before it counts as no answer. Every backend
// applies the same values, with the same meaning:
// - connect: time to establish the connection (with its TLS handshake).
// - stall: time in which no byte moves in either direction, counted once the
//   connection stands; a service may think that long before it answers.
// - max_answer_bytes: the answer body is dropped as soon as more than this
//   has arrived (or a larger length is announced), so a runaway or hostile
//   service costs at most this much memory. Service answers, even with many
//   booking files, stay far below 512 MiB.
// - low_speed: fewer than low_speed_bytes moving (both directions together)
//   within any low_speed_window, counted once the connection stands. This
//   ends a peer that trickles a byte every few seconds, and so never trips
//   the stall limit, within about a window. 1 KiB per minute (17 bytes a
//   second) is far below any working line, even a poor mobile one; the
//   window is twice the stall limit, so that a pause the stall limit allows
//   does not trip it as long as the rest of the window moves data.
//   A zero byte count or window switches it off.
// Transfers of any size go through as long as they keep moving: there is no
// limit on the total time.
struct TransferLimits {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds stall{30000};
  std::uint64_t max_answer_bytes = std::uint64_t{512} << 20;
  std::uint64_t low_speed_bytes = 1024;
  std::chrono::milliseconds low_speed_window{60000};
};
TransferLimits CurrentTransferLimits();
void SetTransferLimits(TransferLimits limits);

// Ends every transfer in flight with "no answer" within about a second and
// makes every later one fail at once. Used by the shutdown.
void AbortTransfers();

}  // namespace platform
