// The words for why a transfer brought no answer, shared by every backend.
#include <string>

#include "platform/transfer.h"

namespace platform {

std::string NoAnswerText(const TransferResult& result) {
  switch (result.reason) {
    case NoAnswer::kNone:
      return "";
    case NoAnswer::kNameNotResolved:
      return "Servername nicht gefunden";
    case NoAnswer::kConnectionRefused:
      return "Verbindung abgelehnt";
    case NoAnswer::kConnectTimeout:
      return "keine Verbindung innerhalb der Zeitgrenze";
    case NoAnswer::kStalled:
      // Split because a hex escape swallows every hex digit after it: unsplit, "be" would join it
      // as 0xDCBE, too large for a char. In "\xFCr" below, "r" ends the escape by itself.
      return "\xDC"
             "bertragung stockt";
    case NoAnswer::kCertificateUntrusted:
      return "Zertifikat nicht vertrauensw\xFCrdig";
    case NoAnswer::kCertificateExpired:
      return "Zertifikat abgelaufen oder noch nicht g\xFCltig";
    case NoAnswer::kCertificateOtherHost:
      return "Zertifikat f\xFCr einen anderen Server";
    case NoAnswer::kClockOff:
      return "Uhrzeit dieses Computers falsch";
    case NoAnswer::kHttpStatus:
      return "HTTP-Status " + std::to_string(result.http_status);
    case NoAnswer::kAnswerTooLarge:
      return "Antwort zu gro\xDF";
    case NoAnswer::kProxyRefused:
      // A status of 0 leaves the number out; 407 gives "Proxy verweigert (HTTP-Status 407)".
      return result.http_status != 0
                 ? "Proxy verweigert (HTTP-Status " + std::to_string(result.http_status) + ")"
                 : "Proxy verweigert";
    case NoAnswer::kAborted:
      return "abgebrochen";
    // Leaves the switch for the general text at the end, which also covers a value outside the
    // enumerators. Without a default label, compilers can warn when a new reason has no case.
    case NoAnswer::kOther:
      break;
  }
  return "\xDC"
         "bertragungsfehler";
}

}  // namespace platform
