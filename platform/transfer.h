// LoadFromURL: one HTTP(S) request, blocking, returning the answer body.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Why a transfer brought no answer. Every backend maps its own errors onto
// these, so that a user reads the same words on every system.
enum class NoAnswer {
  kNone,                  // an answer arrived
  kNameNotResolved,       // the host (or the proxy's host) has no address
  kConnectionRefused,     // nothing listens there, or a firewall said no
  kConnectTimeout,        // no connection within the connect limit
  kStalled,               // the stall or the low-speed limit was passed
  kCertificateUntrusted,  // no chain to a trusted root, or self-signed
  kCertificateExpired,    // outside its validity period
  kCertificateOtherHost,  // issued for another host name
  kClockOff,              // the TLS library blames this computer's clock
  kHttpStatus,            // a status outside 200-299 (http_status holds it)
  kAnswerTooLarge,        // more than the answer limit arrived or was announced
  kProxyRefused,          // the proxy refused the request or the tunnel
  kAborted,               // AbortTransfers() ended it
  kOther,                 // anything else (TLS failure, connection reset, ...)
};

struct TransferResult {
  std::optional<std::string> body;  // set exactly when reason is kNone
  NoAnswer reason = NoAnswer::kOther;
  int http_status = 0;  // the final status line's number, 0 when none came
  // What arrived of an answer (status 200-299) that did not end cleanly: a
  // broken connection, a length larger than what came, a stop at the end of
  // the run. Never an answer, but what the service may already count as
  // handed out. Empty when nothing of a body came, or it was too large.
  std::string partial;
};

// `port` and `proxy` are the texts of the configuration (or nothing): a port
// text replaces the scheme's port; a proxy text names the proxy ("host:port"
// or "http://host:port", with "user:password@" where the proxy asks for it).
// Without a proxy text the user's proxy settings on this system apply, except
// to a loopback address (platform/service_address.h), which is always reached
// directly. An empty text counts as nothing.
//
// An answer is a body that came with a status of 200-299; anything else
// (a proxy's 407 or 502, a redirect, a captive portal's page) is no answer.
// `max_answer_bytes`, when not zero, lowers the limit below for this call.
// Certificates are checked against the system's trust store.
TransferResult Transfer(const std::string& url, const std::optional<std::string>& port,
                        const std::optional<std::string>& proxy, const std::string& method,
                        const std::string& body, std::uint64_t max_answer_bytes = 0);

// Transfer() with a limit on the whole call as well: no answer once `total`
// has passed since the call began, whatever the network does (a name
// lookup, proxy discovery or a peer that trickles included); the reason is
// then kConnectTimeout before the connection stood, kStalled after it. For
// callers that must not wait for the limits below to add up (the inquiry
// library, called from other programs' windows).
TransferResult TransferWithin(std::chrono::milliseconds total, const std::string& url,
                              const std::optional<std::string>& port,
                              const std::optional<std::string>& proxy, const std::string& method,
                              const std::string& body, std::uint64_t max_answer_bytes = 0);

// The answer body of Transfer(), or nothing when no answer arrived.
std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body);

// Why no answer came, in words of the service's code page (Windows-1252),
// the same on every system: "Zertifikat nicht vertrauensw\xFCrdig",
// "HTTP-Status 502". Empty for an answer.
std::string NoAnswerText(const TransferResult& result);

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

// AbortTransfers(), except that a transfer whose answer has begun to arrive
// may finish within `grace` (and otherwise ends with what arrived in
// `partial`); no transfer begins after it. The end of the run uses it: a
// download answer the service is handing out is worth a few seconds.
void AbortTransfersAfterArriving(std::chrono::milliseconds grace);

}  // namespace platform
