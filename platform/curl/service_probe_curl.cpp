// The way to the service as curl goes it, with the settings of the exchange
// (platform/transfer.h): the same proxy rules, the same trust store.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/service_address.h"
#include "platform/service_probe.h"
#include "platform/transfer.h"

namespace platform {
namespace {

constexpr long kTotalLimitMs = 15000;
constexpr curl_off_t kPageLimit = 1 << 20;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct AddrDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text = value;
  curl_free(value);
  return text;
}

std::string Seconds(curl_off_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(microseconds) / 1e6);
  return text;
}

ProbeStep LookUp(const std::string& host) {
  ProbeStep step{"Namensaufl\xC3\xB6sung", false, host + ": "};
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const auto started = std::chrono::steady_clock::now();
  const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  std::unique_ptr<addrinfo, AddrDeleter> list(found);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  if (error != 0) {
    step.detail += std::string("keine Adresse (") + ::gai_strerror(error) + ")";
    return step;
  }
  std::string addresses;
  for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    char text[INET6_ADDRSTRLEN] = "";
    const void* raw =
        a->ai_family == AF_INET6
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
    if (::inet_ntop(a->ai_family, raw, text, sizeof text) == nullptr) continue;
    if (addresses.find(text) != std::string::npos) continue;
    if (!addresses.empty()) addresses += ", ";
    addresses += text;
  }
  step.ok = true;
  step.detail += addresses + " (" + Seconds(took.count()) + ")";
  return step;
}

// The proxy curl takes for the URL: the configured one, else the
// environment's (curl reads it itself), never one for this computer.
std::optional<std::string> ProxyInUse(const std::string& url, const std::string& scheme,
                                      const std::optional<std::string>& configured,
                                      std::string& from) {
  if (configured && !configured->empty()) {
    from = "Einstellung proxy in config.ini";
    return configured;
  }
  if (IsLoopbackUrl(url)) return std::nullopt;
  const std::string own = scheme + "_proxy";
  for (const std::string& name :
       {own, std::string("HTTPS_PROXY"), std::string("all_proxy"), std::string("ALL_PROXY")}) {
    if (name == "HTTPS_PROXY" && scheme != "https") continue;
    if (std::optional<std::string> value = SystemEnv(name.c_str()); value && !value->empty()) {
      from = "Umgebungsvariable " + name;
      return value;
    }
  }
  return std::nullopt;
}

struct Headers {
  std::string date;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  const std::string line(data, size * count);
  if (line.size() > 5 && (line.compare(0, 5, "Date:") == 0 || line.compare(0, 5, "date:") == 0)) {
    std::string value = line.substr(5);
    const std::size_t first = value.find_first_not_of(" \t");
    const std::size_t last = value.find_last_not_of(" \t\r\n");
    static_cast<Headers*>(user)->date =
        first == std::string::npos ? "" : value.substr(first, last - first + 1);
  }
  return size * count;
}

size_t OnBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

std::string CertificateDetail(CURL* h) {
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr ||
      info->num_of_certs < 1)
    return "";
  std::string subject, issuer, expires;
  for (curl_slist* field = info->certinfo[0]; field != nullptr; field = field->next) {
    const std::string text = field->data;
    if (text.starts_with("Subject:")) subject = text.substr(8);
    if (text.starts_with("Issuer:")) issuer = text.substr(7);
    if (text.starts_with("Expire date:")) expires = text.substr(12);
  }
  return "ausgestellt f\xC3\xBCr " + subject + ", von " + issuer + ", g\xC3\xBCltig bis " + expires;
}

}  // namespace

ServiceProbe ProbeService(const std::string& url, const std::optional<std::string>& port,
                          const std::optional<std::string>& proxy) {
  ServiceProbe probe;
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    probe.steps.push_back({"Adresse", false, "nicht lesbar: " + url});
    return probe;
  }
  const std::string host = UrlPart(parsed.get(), CURLUPART_HOST).value_or("");
  const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME).value_or("https");
  probe.steps.push_back({"Adresse", true, url});
  probe.steps.push_back(LookUp(host));

  std::string from;
  const std::optional<std::string> used = ProxyInUse(url, scheme, proxy, from);
  probe.steps.push_back({"Proxy", true,
                         used ? WithoutCredentials(*used) + " (" + from + ")"
                              : std::string("keiner, direkte Verbindung")});

  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    probe.steps.push_back({"Verbindung", false, "curl nicht verf\xC3\xBCgbar"});
    return probe;
  }
  CURL* h = easy.get();
  char error[CURL_ERROR_SIZE] = "";
  Headers headers;
  const TransferLimits limits = CurrentTransferLimits();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (auto bundle = SystemEnv("CURL_CA_BUNDLE"); bundle && !bundle->empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
  if (port) {
    char* end = nullptr;
    const long number = std::strtol(port->c_str(), &end, 10);
    if (end != port->c_str() && *end == '\0' && number > 0 && number < 65536)
      curl_easy_setopt(h, CURLOPT_PORT, number);
  }
  if (proxy && !proxy->empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
  } else if (IsLoopbackUrl(url)) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kTotalLimitMs);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, kPageLimit);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &headers);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);

  const CURLcode result = curl_easy_perform(h);
  const std::string failure =
      std::string(curl_easy_strerror(result)) + (error[0] ? std::string(": ") + error : "");

  curl_off_t connect_us = 0, tls_us = 0;
  long status = 0, connect_code = 0;
  char* ip = nullptr;
  long remote_port = 0;
  curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connect_us);
  curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &tls_us);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip);
  curl_easy_getinfo(h, CURLINFO_PRIMARY_PORT, &remote_port);

  // A refused certificate ends the transfer before curl records its times:
  // the connection stood all the same.
  const bool tls_refused = result == CURLE_PEER_FAILED_VERIFICATION ||
                           result == CURLE_SSL_CONNECT_ERROR || result == CURLE_SSL_CERTPROBLEM;
  const bool connected = connect_us > 0 || tls_refused;
  const std::string peer = std::string(ip ? ip : "?") + ":" + std::to_string(remote_port);
  probe.steps.push_back({"Verbindung", connected,
                         connected ? "zu " + peer + (used ? " (Proxy)" : "") +
                                         (connect_us > 0 ? " nach " + Seconds(connect_us) : "")
                                   : failure});
  if (used && connect_code != 0)
    probe.steps.push_back({"Proxy-Tunnel", connect_code >= 200 && connect_code < 300,
                           "CONNECT: HTTP-Status " + std::to_string(connect_code)});
  if (scheme == "https" && connected) {
    const bool tls_ok = tls_us > 0 && !tls_refused;
    std::string detail = tls_ok ? "gepr\xC3\xBC"
                                  "ft nach " +
                                      Seconds(tls_us)
                                : failure;
    const std::string cert = CertificateDetail(h);
    if (!cert.empty()) detail += "; " + cert;
    probe.steps.push_back({"Zertifikat", tls_ok, detail});
  }
  const bool answered = result == CURLE_OK && status >= 200 && status < 300;
  probe.steps.push_back({"Antwort", answered,
                         status != 0
                             ? "GET " + UrlPart(parsed.get(), CURLUPART_PATH).value_or("/") +
                                   ": HTTP-Status " + std::to_string(status) +
                                   (result == CURLE_OK ? "" : ", " + failure)
                             : failure});
  if (!headers.date.empty()) {
    const std::time_t service = curl_getdate(headers.date.c_str(), nullptr);
    if (service != -1) {
      probe.clock_offset_seconds =
          static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(service);
    }
    probe.steps.push_back(
        {"Uhrzeit", probe.clock_offset_seconds.has_value(), "Date des Dienstes: " + headers.date});
  } else {
    probe.steps.push_back({"Uhrzeit", false, "kein Date-Kopf in der Antwort"});
  }
  return probe;
}

}  // namespace platform
