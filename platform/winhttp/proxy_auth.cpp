#include "platform/winhttp/proxy_auth.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/wide.h"

namespace platform::winhttp {
namespace {

std::mutex known_mutex;
std::map<std::wstring, DWORD> known;  // proxy and user -> scheme

std::wstring KeyOf(const Route& route) {
  return route.proxy.value_or(L"") + L"|" + route.user.value_or(L"");
}

std::wstring Base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::wstring out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t chunk = 0;
    for (std::size_t k = 0; k < 3; ++k)
      chunk = chunk << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? static_cast<wchar_t>(digits[(chunk >> (18 - 6 * k)) & 63]) : L'=';
  }
  return out;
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

bool OfferKnownProxyScheme(HINTERNET request, const Route& route, bool secure) {
  DWORD scheme = 0;
  {
    std::lock_guard lock(known_mutex);
    const auto it = known.find(KeyOf(route));
    if (it == known.end()) return false;
    scheme = it->second;
  }
  if (scheme == WINHTTP_AUTH_SCHEME_BASIC && route.user && !secure) {
    // Not every WinHTTP (Wine's) sends credentials set before the first
    // request; a request the proxy forwards in clear can carry them itself.
    // Never one that goes through a tunnel: its headers reach the service.
    const std::wstring header =
        L"Proxy-Authorization: Basic " +
        Base64(win32::LocalName(*route.user) + ":" + win32::LocalName(*route.password));
    return WinHttpAddRequestHeaders(request, header.c_str(), static_cast<DWORD>(-1L),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE) != FALSE;
  }
  return SetCredentials(request, route, scheme);
}

void ForgetProxyScheme(const Route& route) {
  std::lock_guard lock(known_mutex);
  known.erase(KeyOf(route));
}

}  // namespace platform::winhttp
