#include "platform/winhttp/no_answer_reason.h"

#include <winhttp.h>

namespace platform::winhttp {
namespace {

// A certificate can fail several checks at once (a self-signed one for
// another host); the chain is named first, as the other backends' TLS
// libraries do: a name means nothing on a certificate nobody vouches for.
NoAnswer ReasonOfCertificate(DWORD flags) {
  if (flags &
      (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED |
       WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT))
    return NoAnswer::kCertificateUntrusted;
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) return NoAnswer::kCertificateExpired;
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) return NoAnswer::kCertificateOtherHost;
  return NoAnswer::kOther;
}

}  // namespace

NoAnswer ReasonOf(const FailedRequest& failed) {
  switch (failed.error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return NoAnswer::kNameNotResolved;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      // WinHTTP's first hop is the proxy when there is one.
      return failed.through_proxy ? NoAnswer::kProxyRefused : NoAnswer::kConnectionRefused;
    case ERROR_WINHTTP_TIMEOUT:
      return failed.connected ? NoAnswer::kStalled : NoAnswer::kConnectTimeout;
    case ERROR_WINHTTP_SECURE_FAILURE:
      return ReasonOfCertificate(failed.secure_flags);
    // Some WinHTTPs (Wine's) name the certificate's fault in the error itself.
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return NoAnswer::kCertificateUntrusted;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return NoAnswer::kCertificateExpired;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return NoAnswer::kCertificateOtherHost;
    case ERROR_WINHTTP_LOGIN_FAILURE:
      return failed.through_proxy ? NoAnswer::kProxyRefused : NoAnswer::kOther;
    default:
      return NoAnswer::kOther;
  }
}

NoAnswer ReasonOfStatus(DWORD status) {
  if (status >= 200 && status <= 299) return NoAnswer::kNone;
  return status == HTTP_STATUS_PROXY_AUTH_REQ ? NoAnswer::kProxyRefused : NoAnswer::kHttpStatus;
}

}  // namespace platform::winhttp
