#include "inquiry/inquiry.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/service_address.h"
#include "platform/transfer.h"

namespace kovalo::inquiry {

namespace {
// Plain HTTP on purpose: the service answers inquiries on this endpoint
// without TLS, unlike the agent's exchange endpoint.
constexpr const char* kScheme = "http";
constexpr const char* kPath = "/ext20.php";
constexpr const char* kNoAnswer = "Keine Verbindung";
// Inquiry answers are a few lines; the library runs inside other programs,
// 32-bit ones among them, whose address space a runaway answer must not fill.
constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{16} << 20;
// The caller is often a form's own thread, which the system calls hung
// after 5 s without messages: the connect, stall and low-speed limits added
// up would hold it for minutes. The service answers inquiries in well
// under a second; 15 s leaves room for a slow line, a proxy and a lookup.
constexpr std::chrono::milliseconds kTotal{15000};
}  // namespace

std::string InquiryBody(const std::string& obj, const std::string& von, const std::string& bis,
                        const std::string& vorgang) {
  // No encoding: the callers already speak the service's form syntax, and
  // some rely on passing "&" or "=" through.
  return "obj=" + obj + "&" + "von=" + von + "&" + "bis=" + bis + "&" + "vorgang=" + vorgang;
}

std::string Inquire(const std::string& obj, const std::string& von, const std::string& bis,
                    const std::string& vorgang) {
  // Every kind of no answer, an HTTP status outside 200-299 included, is the
  // same word for the caller.
  auto result = platform::TransferWithin(kTotal, platform::ServiceAddress(kScheme, kPath),
                                         std::nullopt, std::nullopt, "POST",
                                         InquiryBody(obj, von, bis, vorgang), kMaxAnswerBytes);
  if (!result.body) return kNoAnswer;
  return std::move(*result.body);
}

}  // namespace kovalo::inquiry
