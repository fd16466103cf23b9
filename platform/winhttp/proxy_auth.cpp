#include "platform/winhttp/proxy_auth.h"

#include <map>
#include <mutex>

namespace platform::winhttp {
namespace {

std::mutex known_mutex;
std::map<std::wstring, DWORD> known;  // proxy and user -> scheme

std::wstring KeyOf(const Route& route) {
  return route.proxy.value_or(L"") + L"|" + route.user.value_or(L"");
}

bool SetCredentials(HINTERNET request, const Route& route, DWORD scheme) {
  const bool configured = route.user.has_value();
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

}  // namespace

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
  if (!SetCredentials(request, route, scheme)) return false;
  std::lock_guard lock(known_mutex);
  known[KeyOf(route)] = scheme;
  return true;
}

bool OfferKnownProxyScheme(HINTERNET request, const Route& route) {
  DWORD scheme = 0;
  {
    std::lock_guard lock(known_mutex);
    const auto it = known.find(KeyOf(route));
    if (it == known.end()) return false;
    scheme = it->second;
  }
  return SetCredentials(request, route, scheme);
}

void ForgetProxyScheme(const Route& route) {
  std::lock_guard lock(known_mutex);
  known.erase(KeyOf(route));
}

}  // namespace platform::winhttp
