#include "platform/winhttp/proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/address_watch.h"
#include "platform/win32/wide.h"

namespace platform::winhttp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSlice = std::chrono::milliseconds(100);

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
// the lookup fails.
std::optional<Route> Automatic(const std::wstring& url, bool detect,
                               const std::optional<std::wstring>& script,
                               std::chrono::milliseconds limit) {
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
  // The answer is kept here, until a failure or an address change: so the
  // system is asked for a fresh one, not for what its own caches still hold
  // from before the change.
  options.dwFlags |= WINHTTP_AUTOPROXY_NO_CACHE_CLIENT | WINHTTP_AUTOPROXY_NO_CACHE_SVC;
  WINHTTP_PROXY_INFO info{};
  bool found = WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info) != FALSE;
  if (!found && GetLastError() == ERROR_INVALID_PARAMETER) {
    // A system from before these flags.
    options.dwFlags &= ~(WINHTTP_AUTOPROXY_NO_CACHE_CLIENT | WINHTTP_AUTOPROXY_NO_CACHE_SVC);
    found = WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &info) != FALSE;
  }
  if (!found) return std::nullopt;
  Route route;
  auto proxy = Take(info.lpszProxy);
  auto bypass = Take(info.lpszProxyBypass);
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxy) {
    route.proxy = std::move(proxy);
    route.bypass = std::move(bypass);
  }
  return route;
}

// "%41" and the like in the user and password of a proxy address.
std::string PercentDecoded(const std::string& text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The configured proxy as WinHTTP names it ("host:port") with the
// credentials its address may carry; the configuration may also hold a
// proxy address ("http://user:password@host:port/"). Proxies that speak
// anything but plain HTTP to us (https://, socks://) are beyond WinHTTP.
Route Configured(const std::string& configured) {
  Route unusable;
  unusable.state = RouteState::kUnusable;
  std::string text = configured;
  const std::size_t scheme_end = text.find("://");
  if (scheme_end != std::string::npos) {
    std::string scheme = text.substr(0, scheme_end);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http") return unusable;
    text.erase(0, scheme_end + 3);
  }
  text = text.substr(0, text.find('/'));
  Route route;
  const std::size_t at = text.rfind('@');
  if (at != std::string::npos) {
    const std::string userinfo = text.substr(0, at);
    text.erase(0, at + 1);
    const std::size_t colon = userinfo.find(':');
    route.user = win32::WideName(PercentDecoded(userinfo.substr(0, colon)));
    route.password = win32::WideName(
        colon == std::string::npos ? std::string() : PercentDecoded(userinfo.substr(colon + 1)));
    if (!route.user || !route.password || route.user->empty() ||
        route.user->find(L'\0') != std::wstring::npos ||
        route.password->find(L'\0') != std::wstring::npos)
      return unusable;
  }
  route.proxy = win32::WideName(text);
  if (!route.proxy || route.proxy->empty() ||
      route.proxy->find_first_of(std::wstring(L" ;=@\0", 5)) != std::wstring::npos)
    return unusable;
  return route;
}

// Discovery (a WPAD search that may wait for DNS and DHCP, or a script to
// fetch and run) would otherwise run before every request, that is every
// few seconds, while its answer rarely changes. So its answer is kept until
// a transfer fails or this computer's addresses change, whichever comes
// first; a lookup still running is shared, never started twice, so a slow
// one does not pile up behind the next ticks. It runs on a thread of its
// own with a limit of its own, whatever waits for it: a transfer waits only
// part of its connect limit and then goes the way the settings give without
// discovery, and later transfers go that way at once while the lookup
// still runs; its answer, whenever it comes, serves the transfers after it.
struct Discovery {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  bool late = false;   // a transfer has stopped waiting for it
  bool stale = false;  // done, and a transfer failed since
  std::optional<Route> route;
  unsigned generation = 0;
};

// However long a script server or WPAD takes: the lookup ends by then.
constexpr auto kLookupLimit = std::chrono::seconds(30);

std::mutex discoveries_mutex;
std::map<std::wstring, std::shared_ptr<Discovery>> discoveries;
unsigned generation = 0;  // under discoveries_mutex

std::wstring ServerOf(const std::wstring& url) {
  const std::size_t start = url.find(L"://");
  if (start == std::wstring::npos) return url;
  return url.substr(0, url.find(L'/', start + 3));
}

std::shared_ptr<Discovery> DiscoveryFor(const std::wstring& url, bool detect,
                                        const std::optional<std::wstring>& script) {
  // Where the system cannot tell (Wine), a failed transfer still leads to
  // a new lookup.
  static win32::AddressWatch watch;
  const std::wstring key =
      ServerOf(url) + L"|" + (detect ? L"1" : L"0") + L"|" + script.value_or(L"");
  std::lock_guard lock(discoveries_mutex);
  if (watch.Changed()) ++generation;
  std::shared_ptr<Discovery>& known = discoveries[key];
  if (known) {
    std::lock_guard known_lock(known->mutex);
    // A lookup still running is never dropped: a new one would only start
    // the same wait again.
    if (!known->done || (known->generation == generation && !known->stale)) return known;
  }
  known = std::make_shared<Discovery>();
  known->generation = generation;
  std::thread([discovery = known, url, detect, script] {
    auto route = Automatic(url, detect, script, kLookupLimit);
    std::lock_guard done_lock(discovery->mutex);
    discovery->route = std::move(route);
    discovery->done = true;
    discovery->done_changed.notify_all();
  }).detach();
  return known;
}

}  // namespace

Route ProxyFor(const std::wstring& url, const std::optional<std::string>& configured,
               Clock::time_point wait_until, const std::atomic<bool>& stop) {
  if (configured) return Configured(*configured);
  Route route;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return route;
  auto script = Take(user.lpszAutoConfigUrl);
  auto fixed = Take(user.lpszProxy);
  auto bypass = Take(user.lpszProxyBypass);
  if (user.fAutoDetect || script) {
    auto discovery = DiscoveryFor(url, user.fAutoDetect != FALSE, script);
    std::unique_lock lock(discovery->mutex);
    while (!discovery->done && !discovery->late) {
      if (stop.load()) {
        route.state = RouteState::kAborted;
        return route;
      }
      if (Clock::now() >= wait_until) {
        discovery->late = true;
        break;
      }
      discovery->done_changed.wait_for(lock, kSlice);
    }
    if (discovery->done && discovery->route) return *discovery->route;
  }
  // No discovery, one that failed, or one still running: the fixed proxy
  // of the settings, else none.
  if (fixed) {
    route.proxy = std::move(fixed);
    route.bypass = std::move(bypass);
  }
  return route;
}

void RediscoverProxies() {
  std::lock_guard lock(discoveries_mutex);
  for (auto& [key, discovery] : discoveries) {
    std::lock_guard known_lock(discovery->mutex);
    if (discovery->done) discovery->stale = true;
  }
}

}  // namespace platform::winhttp
