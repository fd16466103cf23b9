#include "inquiry/inquiry.h"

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
}  // namespace

std::string InquiryBody(const std::string& obj, const std::string& von, const std::string& bis,
                        const std::string& vorgang) {
  // No encoding: the callers already speak the service's form syntax, and
  // some rely on passing "&" or "=" through.
  return "obj=" + obj + "&" + "von=" + von + "&" + "bis=" + bis + "&" + "vorgang=" + vorgang;
}

std::string Inquire(const std::string& obj, const std::string& von, const std::string& bis,
                    const std::string& vorgang) {
  auto antwort = platform::LoadFromURL(platform::ServiceAddress(kScheme, kPath), std::nullopt,
                                       std::nullopt, "POST", InquiryBody(obj, von, bis, vorgang));
  if (!antwort) return kNoAnswer;
  return std::move(*antwort);
}

}  // namespace kovalo::inquiry
