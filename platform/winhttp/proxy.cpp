#include "platform/winhttp/proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/wide.h"

namespace platform::winhttp {
namespace {

// Strings WinHTTP hands out with GlobalAlloc.
std::optional<std::wstring> Take(LPWSTR& text) {
  if (text == nullptr) return std::nullopt;
  std::wstring copy(text);
  GlobalFree(text);
  text = nullptr;
  if (copy.empty()) return std::nullopt;
  return copy;
}

struct InternetDeleter {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};

// What a configuration script or automatic detection says; nothing when
// neither is switched on or the lookup fails.
std::optional<Route> Automatic(const std::wstring& url, bool detect,
                               const std::optional<std::wstring>& script,
                               std::chrono::milliseconds limit) {
  if (!detect && !script) return std::nullopt;
  // The lookup blocks, so it runs on a session of its own, not the
  // asynchronous one of the transfer.
  std::unique_ptr<void, InternetDeleter> session(WinHttpOpen(
      nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  const int ms = static_cast<int>(std::clamp<std::int64_t>(limit.count(), 1, 0x7FFFFFFF));
  WinHttpSetTimeouts(session.get(), ms, ms, ms, ms);

  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (script) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script->c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info)) return std::nullopt;
  Route route;
  auto proxy = Take(info.lpszProxy);
  auto bypass = Take(info.lpszProxyBypass);
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxy) {
    route.proxy = std::move(proxy);
    route.bypass = std::move(bypass);
  }
  return route;
}

// "host:port" as WinHTTP names a proxy; the configuration may also hold a
// proxy address ("http://host:port/"). Proxies that speak anything but plain
// HTTP to us (https://, socks://) are beyond WinHTTP: nothing.
std::optional<std::wstring> ProxyName(const std::string& configured) {
  auto wide = win32::WideName(configured);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
  std::wstring name = *wide;
  const std::size_t scheme_end = name.find(L"://");
  if (scheme_end != std::wstring::npos) {
    if (CompareStringOrdinal(name.c_str(), static_cast<int>(scheme_end), L"http", -1, TRUE) !=
        CSTR_EQUAL)
      return std::nullopt;
    name.erase(0, scheme_end + 3);
  }
  name = name.substr(0, name.find(L'/'));
  if (name.empty() || name.find_first_of(L" ;=") != std::wstring::npos) return std::nullopt;
  return name;
}

// What automatic detection found, per server: detection (a WPAD search
// that may wait for DNS and DHCP) would otherwise run before every request,
// that is every few seconds, and the answer rarely changes.
constexpr auto kRemember = std::chrono::minutes(10);
struct Remembered {
  std::chrono::steady_clock::time_point until;
  std::optional<Route> route;
};
std::mutex remembered_mutex;
std::map<std::wstring, Remembered> remembered;

std::wstring ServerOf(const std::wstring& url) {
  const std::size_t start = url.find(L"://");
  if (start == std::wstring::npos) return url;
  return url.substr(0, url.find(L'/', start + 3));
}

std::optional<Route> AutomaticRemembered(const std::wstring& url, bool detect,
                                         const std::optional<std::wstring>& script,
                                         std::chrono::milliseconds limit) {
  if (!detect && !script) return std::nullopt;
  const std::wstring key =
      ServerOf(url) + L"|" + (detect ? L"1" : L"0") + L"|" + script.value_or(L"");
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(remembered_mutex);
    auto it = remembered.find(key);
    if (it != remembered.end() && it->second.until > now) return it->second.route;
  }
  auto route = Automatic(url, detect, script, limit);
  std::lock_guard lock(remembered_mutex);
  remembered[key] = {now + kRemember, route};
  return route;
}

}  // namespace

Route ProxyFor(const std::wstring& url, const std::optional<std::string>& configured,
               std::chrono::milliseconds limit) {
  Route route;
  if (configured) {
    route.proxy = ProxyName(*configured);
    route.usable = route.proxy.has_value();
    return route;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return route;
  auto script = Take(user.lpszAutoConfigUrl);
  auto fixed = Take(user.lpszProxy);
  auto bypass = Take(user.lpszProxyBypass);
  if (auto automatic = AutomaticRemembered(url, user.fAutoDetect != FALSE, script, limit))
    return *automatic;
  if (fixed) {
    route.proxy = std::move(fixed);
    route.bypass = std::move(bypass);
  }
  return route;
}

}  // namespace platform::winhttp
