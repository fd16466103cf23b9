#include "platform/winhttp/proxy_auth.h"

namespace platform::winhttp {

bool AnswerProxyChallenge(HINTERNET request, const Route& route) {
  DWORD offered = 0, first = 0, target = 0;
  if (!WinHttpQueryAuthSchemes(request, &offered, &first, &target) ||
      target != WINHTTP_AUTH_TARGET_PROXY)
    return false;
  const bool configured = route.user.has_value();
  DWORD scheme = 0;
  if (offered & WINHTTP_AUTH_SCHEME_NEGOTIATE)
    scheme = WINHTTP_AUTH_SCHEME_NEGOTIATE;
  else if (offered & WINHTTP_AUTH_SCHEME_NTLM)
    scheme = WINHTTP_AUTH_SCHEME_NTLM;
  else if ((offered & WINHTTP_AUTH_SCHEME_BASIC) && configured)
    scheme = WINHTTP_AUTH_SCHEME_BASIC;
  else
    return false;
  if (!configured) {
    // NULL credentials mean the logged-on user's; WinHTTP hands them only
    // to hosts the logon policy allows, and a proxy the system or the
    // configuration names is trusted that far.
    DWORD policy = WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW;
    WinHttpSetOption(request, WINHTTP_OPTION_AUTOLOGON_POLICY, &policy, sizeof policy);
  }
  return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme,
                               configured ? route.user->c_str() : nullptr,
                               configured ? route.password->c_str() : nullptr, nullptr) != FALSE;
}

}  // namespace platform::winhttp
