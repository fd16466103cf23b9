// The way to the service as WinHTTP goes it, with the exchange's proxy rules
// (platform/winhttp/proxy.h) and the Windows certificate store; one
// synchronous GET, since the probe waits for its answer anyway.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/service_probe.h"
#include "platform/transfer.h"
#include "platform/win32/wide.h"
#include "platform/winhttp/proxy.h"
#include "platform/winhttp/proxy_auth.h"

namespace platform {
namespace {

constexpr DWORD kReceiveLimitMs = 15000;

struct InternetDeleter {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

struct WinsockForThisCall {
  WSADATA data{};
  int error = WSAStartup(MAKEWORD(2, 2), &data);
  WinsockForThisCall() = default;
  ~WinsockForThisCall() {
    if (error == 0) WSACleanup();
  }
  WinsockForThisCall(const WinsockForThisCall&) = delete;
  WinsockForThisCall& operator=(const WinsockForThisCall&) = delete;
};

struct AddrDeleter {
  void operator()(ADDRINFOW* a) const { FreeAddrInfoW(a); }
};

std::string Milliseconds(std::chrono::steady_clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

// The name of a WinHTTP error, for those a support call meets most.
const char* ErrorName(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return "ERROR_WINHTTP_TIMEOUT";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "ERROR_WINHTTP_CANNOT_CONNECT";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "ERROR_WINHTTP_CONNECTION_ERROR";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "ERROR_WINHTTP_SECURE_FAILURE";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "ERROR_WINHTTP_SECURE_INVALID_CA";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "ERROR_WINHTTP_SECURE_CERT_CN_INVALID";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "ERROR_WINHTTP_INVALID_SERVER_RESPONSE";
    case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR:
      return "ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR";
    default:
      return nullptr;
  }
}

// The system's words for a WinHTTP error.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = length > 0 ? win32::LocalName(std::wstring(text, length)) : "";
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.pop_back();
  if (words.empty() && ErrorName(error) != nullptr) words = ErrorName(error);
  return "Fehler " + std::to_string(error) + (words.empty() ? "" : " (" + words + ")");
}

ProbeStep LookUp(const std::wstring& host) {
  ProbeStep step{"Namensaufl\xC3\xB6sung", false, win32::LocalName(host) + ": "};
  WinsockForThisCall winsock;
  ADDRINFOW hints{};
  hints.ai_socktype = SOCK_STREAM;
  ADDRINFOW* found = nullptr;
  const auto started = std::chrono::steady_clock::now();
  const int error = GetAddrInfoW(host.c_str(), nullptr, &hints, &found);
  std::unique_ptr<ADDRINFOW, AddrDeleter> list(found);
  const auto took = std::chrono::steady_clock::now() - started;
  if (error != 0) {
    step.detail += "keine Adresse (Fehler " + std::to_string(error) + ")";
    return step;
  }
  std::string addresses;
  for (const ADDRINFOW* a = list.get(); a != nullptr; a = a->ai_next) {
    wchar_t text[64] = L"";
    DWORD size = 64;
    if (WSAAddressToStringW(a->ai_addr, static_cast<DWORD>(a->ai_addrlen), nullptr, text, &size) !=
        0)
      continue;
    const std::string one = win32::LocalName(text);
    if (addresses.find(one) != std::string::npos) continue;
    if (!addresses.empty()) addresses += ", ";
    addresses += one;
  }
  step.ok = true;
  step.detail += addresses + " (" + Milliseconds(took) + ")";
  return step;
}

std::string FileTimeText(const FILETIME& ft) {
  SYSTEMTIME st{};
  if (!FileTimeToSystemTime(&ft, &st)) return "?";
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", st.wYear, st.wMonth,
                st.wDay, st.wHour, st.wMinute, st.wSecond);
  return text;
}

std::string CertificateDetail(HINTERNET request) {
  WINHTTP_CERTIFICATE_INFO info{};
  DWORD size = sizeof info;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SECURITY_CERTIFICATE_STRUCT, &info, &size))
    return "";
  auto take = [](LPWSTR text) {
    std::string s = text != nullptr ? win32::LocalName(text) : "";
    if (text != nullptr) LocalFree(text);
    for (char& c : s)
      if (c == '\r' || c == '\n') c = ' ';
    return s;
  };
  const std::string subject = take(info.lpszSubjectInfo);
  const std::string issuer = take(info.lpszIssuerInfo);
  if (info.lpszProtocolName != nullptr) LocalFree(info.lpszProtocolName);
  if (info.lpszSignatureAlgName != nullptr) LocalFree(info.lpszSignatureAlgName);
  if (info.lpszEncryptionAlgName != nullptr) LocalFree(info.lpszEncryptionAlgName);
  return "ausgestellt f\xC3\xBCr " + subject + ", von " + issuer + ", g\xC3\xBCltig bis " +
         FileTimeText(info.ftExpiry);
}

std::int64_t Seconds(const FILETIME& ft) {
  ULARGE_INTEGER v;
  v.LowPart = ft.dwLowDateTime;
  v.HighPart = ft.dwHighDateTime;
  return static_cast<std::int64_t>(v.QuadPart / 10000000ULL);
}

}  // namespace

ServiceProbe ProbeService(const std::string& url, const std::optional<std::string>& port,
                          const std::optional<std::string>& proxy) {
  ServiceProbe probe;
  const std::optional<std::wstring> wide_url = win32::WideName(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!wide_url || !WinHttpCrackUrl(wide_url->c_str(), 0, 0, &parts)) {
    probe.steps.push_back({"Adresse", false, "nicht lesbar: " + url});
    return probe;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  INTERNET_PORT target_port = parts.nPort;
  if (port) {
    char* end = nullptr;
    const long number = std::strtol(port->c_str(), &end, 10);
    if (end != port->c_str() && *end == '\0' && number > 0 && number < 65536)
      target_port = static_cast<INTERNET_PORT>(number);
  }
  probe.steps.push_back({"Adresse", true, url});
  probe.steps.push_back(LookUp(host));

  const TransferLimits limits = CurrentTransferLimits();
  const std::atomic<bool> stop{false};
  const auto started = std::chrono::steady_clock::now();
  const winhttp::Route route = winhttp::ProxyFor(*wide_url, proxy, started + limits.connect, stop);
  if (route.state != winhttp::RouteState::kReady) {
    probe.steps.push_back(
        {"Proxy", false,
         route.state == winhttp::RouteState::kUnusable
             ? "die Einstellung proxy nennt keinen brauchbaren Proxy: " +
                   WithoutCredentials(proxy.value_or(""))
             : std::string("die automatische Proxy-Suche endete nicht rechtzeitig")});
    return probe;
  }
  const std::string from = proxy && !proxy->empty() ? "Einstellung proxy in config.ini"
                                                    : "Proxy-Einstellungen des Systems";
  probe.steps.push_back(
      {"Proxy", true,
       route.proxy ? WithoutCredentials(win32::LocalName(*route.proxy)) + " (" + from + ", nach " +
                         Milliseconds(std::chrono::steady_clock::now() - started) + ")"
                   : std::string("keiner, direkte Verbindung")});

  Internet session(WinHttpOpen(
      nullptr, route.proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
      route.proxy ? route.proxy->c_str() : WINHTTP_NO_PROXY_NAME,
      route.proxy && route.bypass ? route.bypass->c_str() : WINHTTP_NO_PROXY_BYPASS, 0));
  Internet connection(session ? WinHttpConnect(session.get(), host.c_str(), target_port, 0)
                              : nullptr);
  Internet request(connection ? WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                   secure ? WINHTTP_FLAG_SECURE : 0)
                              : nullptr);
  if (!request) {
    probe.steps.push_back({"Verbindung", false, ErrorText(GetLastError())});
    return probe;
  }
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
  const DWORD connect_ms = static_cast<DWORD>(limits.connect.count());
  WinHttpSetTimeouts(request.get(), connect_ms, connect_ms, kReceiveLimitMs, kReceiveLimitMs);

  const auto sent = std::chrono::steady_clock::now();
  auto send = [&] {
    return WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
           WinHttpReceiveResponse(request.get(), nullptr);
  };
  auto status_of = [&] {
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
  };
  bool answered = send();
  DWORD status = answered ? status_of() : 0;
  if (answered && status == HTTP_STATUS_PROXY_AUTH_REQ && route.proxy &&
      winhttp::AnswerProxyChallenge(request.get(), route)) {
    answered = send();
    status = answered ? status_of() : 0;
  }
  const DWORD error = answered ? 0 : GetLastError();
  const auto took = std::chrono::steady_clock::now() - sent;

  // A refused certificate means the connection stood.
  const bool refused = error == ERROR_WINHTTP_SECURE_FAILURE ||
                       error == ERROR_WINHTTP_SECURE_INVALID_CA ||
                       error == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID ||
                       error == ERROR_WINHTTP_SECURE_CERT_CN_INVALID;
  probe.steps.push_back(
      {"Verbindung", answered || refused,
       answered ? "zu " + win32::LocalName(host) + ":" + std::to_string(target_port) +
                      (route.proxy ? " (Proxy)" : "") + ", Antwort nach " + Milliseconds(took)
       : refused ? "zu " + win32::LocalName(host) + ":" + std::to_string(target_port)
                 : ErrorText(error)});
  if (secure) {
    std::string detail = answered  ? "gepr\xC3\xBC"
                                     "ft"
                         : refused ? ErrorText(error)
                                   : "nicht erreicht";
    const std::string cert = CertificateDetail(request.get());
    if (!cert.empty()) detail += "; " + cert;
    probe.steps.push_back({"Zertifikat", answered, detail});
  }
  probe.steps.push_back(
      {"Antwort", answered && status >= 200 && status < 300,
       answered ? "GET " + win32::LocalName(path) + ": HTTP-Status " + std::to_string(status)
                : ErrorText(error)});
  SYSTEMTIME date{};
  DWORD size = sizeof date;
  if (answered &&
      WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_DATE | WINHTTP_QUERY_FLAG_SYSTEMTIME,
                          WINHTTP_HEADER_NAME_BY_INDEX, &date, &size, WINHTTP_NO_HEADER_INDEX)) {
    FILETIME service{}, now{};
    SystemTimeToFileTime(&date, &service);
    GetSystemTimeAsFileTime(&now);
    probe.clock_offset_seconds = Seconds(now) - Seconds(service);
    probe.steps.push_back({"Uhrzeit", true, "Date des Dienstes: " + FileTimeText(service)});
  } else {
    probe.steps.push_back({"Uhrzeit", false, "kein Date-Kopf in der Antwort"});
  }
  return probe;
}

}  // namespace platform
