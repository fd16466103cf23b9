// The transfer drives libcurl's multi interface itself: it waits at most a
// short slice at a time, so the stall and low-speed limits work in
// milliseconds and an abort reaches a transfer in flight at once instead of
// at curl's next once-a-second progress call. Each thread transfers with
// handles of its own kept for its life (curl_handles.h), so a service that
// keeps connections open sees one connection per run, not one per request.
#include "platform/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "platform/common/transfer_backend.h"
#include "platform/common/transfer_movement.h"
#include "platform/common/transfer_port.h"
#include "platform/common/transfer_stop.h"
#include "platform/curl/curl_handles.h"
#include "platform/curl/proxy_scheme.h"
#include "platform/environment.h"
#include "platform/service_address.h"

namespace platform {
namespace {

// Transfers in flight, so that an abort can wake them from their wait.
std::mutex in_flight_mutex;
std::set<CURLM*> in_flight;

struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Watches a transfer's movement: the stall limit (nothing moving) and the
// low-speed limit (too little moving over a whole window).
class Progress {
 public:
  Progress(CURL* easy, const TransferLimits& limits) : easy_(easy), watch_(limits) {}

  // False when the transfer must end.
  bool Check(curl_off_t down, curl_off_t up) {
    // Until the connection (with its TLS handshake) stands, the connect limit
    // applies; the stall and low-speed clocks start with the first chance to
    // send.
    curl_off_t ready = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &ready) != CURLE_OK || ready <= 0)
      return true;
    const std::uint64_t moved = static_cast<std::uint64_t>(std::max<curl_off_t>(down, 0)) +
                                static_cast<std::uint64_t>(std::max<curl_off_t>(up, 0));
    if (!watch_.Check(transfer::MovementWatch::Clock::now(), moved)) stopped_ = true;
    return !stopped_;
  }

  // True once Check() has ended the transfer: curl reports only that a
  // callback did, not why.
  bool Stopped() const { return stopped_; }

 private:
  CURL* easy_;
  transfer::MovementWatch watch_;
  bool stopped_ = false;
};

int OnProgress(void* data, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  if (transfer::MustStop(down > 0)) return 1;
  return static_cast<Progress*>(data)->Check(down, up) ? 0 : 1;
}

struct Answer {
  CURL* easy = nullptr;
  std::uint64_t max_bytes = 0;
  std::string body;
  bool sized = false;
  bool too_large = false;  // the write error is ours: the limit was passed
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const std::size_t bytes = size * count;
  if (bytes > answer->max_bytes - std::min<std::uint64_t>(answer->body.size(), answer->max_bytes)) {
    // Too large: drop what arrived at once rather than when the call returns.
    std::string().swap(answer->body);
    answer->too_large = true;
    return 0;  // curl ends the transfer with a write error
  }
  try {
    if (!answer->sized) {
      answer->sized = true;
      curl_off_t length = -1;
      // An announced length beyond the limit never gets here (curl refuses
      // it), so this reserves at most the limit.
      if (curl_easy_getinfo(answer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
              CURLE_OK &&
          length > 0)
        answer->body.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(length), answer->max_bytes)));
    }
    std::string& body = answer->body;
    if (bytes > body.capacity() - body.size()) {
      // Doubling, but from a quarter of the limit on straight to the limit:
      // the old buffer and its copy then never hold more than the limit
      // together, so an endless answer costs the limit and no more.
      std::uint64_t want =
          std::max<std::uint64_t>(2 * std::uint64_t{body.capacity()}, body.size() + bytes);
      if (want > answer->max_bytes / 4) want = answer->max_bytes;
      body.reserve(static_cast<std::size_t>(want));
    }
    body.append(data, bytes);
  } catch (...) {
    return 0;  // out of memory: curl ends the transfer with an error
  }
  return bytes;
}

// OpenSSL's X509_V_ERR_* numbers, which curl hands on as the verify result.
// curl starts from "unspecified" and keeps it when OpenSSL accepted the chain
// but curl's own check of the names failed.
constexpr long kVerifyOk = 0;
constexpr long kVerifyUnspecified = 1;
constexpr long kCertNotYetValid = 9;
constexpr long kCertHasExpired = 10;
constexpr long kHostnameMismatch = 62;

// The verify result holds OpenSSL's numbers only when curl's TLS library is
// OpenSSL or one of its forks; other libraries number differently.
bool VerifyResultIsOpenSsl() {
  static const bool openssl = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const std::string tls = info && info->ssl_version ? info->ssl_version : "";
    for (const char* name : {"OpenSSL", "LibreSSL", "BoringSSL", "quictls"})
      if (tls.rfind(name, 0) == 0) return true;
    return false;
  }();
  return openssl;
}

// Why the server's certificate was refused.
NoAnswer CertificateReason(CURL* easy) {
  long verify = 0;
  if (!VerifyResultIsOpenSsl() ||
      curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify) != CURLE_OK)
    return NoAnswer::kCertificateUntrusted;
  switch (verify) {
    case kVerifyOk:
    case kVerifyUnspecified:
      // OpenSSL accepted the chain (or never got to say otherwise); what
      // curl refused after it is its own check of the names against the host.
    case kHostnameMismatch:
      return NoAnswer::kCertificateOtherHost;
    case kCertNotYetValid:
      // A certificate whose validity has not begun is almost always this
      // computer's clock running behind (a flat clock battery puts it years
      // back). An expired one is far more often the server's fault, so only
      // this side of the period blames the clock.
      return NoAnswer::kClockOff;
    case kCertHasExpired:
      return NoAnswer::kCertificateExpired;
    default:
      return NoAnswer::kCertificateUntrusted;
  }
}

// Maps a failed transfer onto the reason a user reads.
NoAnswer FailureReason(CURL* easy, CURLcode code, const Answer& answer, const Progress& progress) {
  if (transfer::StopRequested() && code == CURLE_ABORTED_BY_CALLBACK) return NoAnswer::kAborted;
  if (answer.too_large) return NoAnswer::kAnswerTooLarge;
  if (code == CURLE_ABORTED_BY_CALLBACK && progress.Stopped()) return NoAnswer::kStalled;
  long connect_code = 0;
  if (curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_code) == CURLE_OK &&
      connect_code >= 300)
    return NoAnswer::kProxyRefused;
  switch (code) {
    // The proxy's name counts as a name: the user fixes it in the same way.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NoAnswer::kNameNotResolved;
    case CURLE_COULDNT_CONNECT: {
      // The system's own connect timeout (a silent firewall) ends up here too.
      long os_error = 0;
      if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error) == CURLE_OK &&
          os_error == ETIMEDOUT)
        return NoAnswer::kConnectTimeout;
      return NoAnswer::kConnectionRefused;
    }
    // curl's timeout is the connect limit, or the call's deadline, which
    // may also pass once the connection stands.
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t ready = 0;
      return curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready) == CURLE_OK && ready > 0
                 ? NoAnswer::kStalled
                 : NoAnswer::kConnectTimeout;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateReason(easy);
    case CURLE_FILESIZE_EXCEEDED:
      return NoAnswer::kAnswerTooLarge;
    case CURLE_PROXY:
      return NoAnswer::kProxyRefused;
    default:
      return NoAnswer::kOther;
  }
}

class InFlight {
 public:
  explicit InFlight(CURLM* multi) : multi_(multi) {
    std::lock_guard lock(in_flight_mutex);
    in_flight.insert(multi_);
  }
  ~InFlight() {
    std::lock_guard lock(in_flight_mutex);
    in_flight.erase(multi_);
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  CURLM* multi_;
};

// Runs the transfer to its end; CURLE_OK when a whole answer arrived.
CURLcode Perform(CURLM* multi, CURL* easy) {
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    InFlight registered(multi);
    for (;;) {
      curl_off_t arrived = 0;
      curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &arrived);
      if (transfer::MustStop(arrived > 0)) break;
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      if (CURLMsg* msg = curl_multi_info_read(multi, &queued); msg && msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        break;
      }
      if (running == 0) break;
      // Short slices keep the progress check (stall, abort) in step with the clock.
      if (curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

// Sets every option of one request on the thread's handle, which still
// holds those of its last one.
struct Request {
  const std::string& url;
  const std::optional<std::string>& port;
  const std::optional<std::string>& proxy;  // nothing or not empty
  const std::string& method;
  const std::string& body;
  const TransferLimits& limits;
  curl_slist* headers;
  bool fresh;  // a new connection, not a kept one
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// What is left of the call's deadline, at least a millisecond (0 means no
// limit to curl).
long MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return static_cast<long>(std::clamp<std::int64_t>(left.count(), 1, 0x7FFFFFFF));
}

void SetOptions(CURL* h, const Request& r, Progress& progress, Answer& answer) {
  curl_easy_reset(h);  // keeps the connections, the caches and the share
  curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, r.headers);
  if (r.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  if (r.method == "POST" || !r.body.empty()) {
    // Handed over without a copy: request bodies may be hundreds of megabytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }
  if (r.port)
    if (auto number = transfer::PortNumber(*r.port))
      curl_easy_setopt(h, CURLOPT_PORT, static_cast<long>(*number));
  // Redirects are not followed: a hoster's or captive portal's redirect is no
  // answer of the service, and would carry the request body elsewhere.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (r.proxy) {
    // curl takes "user:password@" from the proxy text. The proxy's first
    // 407 says which scheme it wants; from then on the credentials go with
    // the first request of every connection.
    curl_easy_setopt(h, CURLOPT_PROXY, r.proxy->c_str());
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, curl::ProxyAuthFor(*r.proxy));
  } else {
    if (IsLoopbackUrl(r.url)) {
      // A proxy from the environment would carry a request meant for this
      // computer, in clear when it is plain http, to another one.
      curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
    // Also for a proxy from the environment, which may carry credentials too.
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
  }

  auto bundle = SystemEnv("CURL_CA_BUNDLE");
  if (bundle && !bundle->empty()) curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
#if LIBCURL_VERSION_NUM >= 0x075700
  // The bundle is read once an hour rather than for every connection (curl
  // reads it again at once when another file is named).
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 3600L);
#endif
  if (r.fresh) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

  long connect_ms = static_cast<long>(r.limits.connect.count());
  if (r.deadline) {
    const long left = MillisecondsLeft(*r.deadline);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, left);
    connect_ms = std::min(connect_ms, left);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
  // Refuses an announced length beyond the limit before any byte of it.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(
                       r.limits.max_answer_bytes, std::numeric_limits<curl_off_t>::max())));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
}

// A kept connection that the service (or something between) closed while it
// lay idle, found out only by using it: nothing came back on it. curl tries
// again by itself in most such cases; where it does not, the transfer does,
// once, on a new connection, so that an idle close never costs an exchange.
bool DiedWhileKept(CURL* h, CURLcode result, const Progress& progress) {
  if (transfer::StopRequested() || progress.Stopped()) return false;
  if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING)
    return false;
  long connects = 0, header_bytes = 0;
  curl_off_t body_bytes = 0;
  return curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects == 0 &&
         curl_easy_getinfo(h, CURLINFO_HEADER_SIZE, &header_bytes) == CURLE_OK &&
         header_bytes == 0 &&
         curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &body_bytes) == CURLE_OK && body_bytes == 0;
}

}  // namespace

TransferResult transfer::TransferUntil(
    std::optional<std::chrono::steady_clock::time_point> deadline, const std::string& url,
    const std::optional<std::string>& port, const std::optional<std::string>& proxy,
    const std::string& method, const std::string& body, std::uint64_t max_answer_bytes) {
  if (transfer::StopRequested()) return {std::nullopt, NoAnswer::kAborted, 0, {}};
  // curl takes zero-terminated texts: a zero byte would silently shorten them.
  if (url.find('\0') != std::string::npos || method.find('\0') != std::string::npos ||
      (proxy && proxy->find('\0') != std::string::npos))
    return {};
  curl::KeepModuleLoaded();
  const curl::ThreadHandles handles = curl::HandlesOfThisThread();
  if (!handles.easy) return {};
  CURL* h = handles.easy;

  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
  if (!headers) return {};
  // The kept handle must not point at this call's body, headers and
  // callbacks once it returns; its connections and caches stay.
  struct ResetWhenDone {
    CURL* h;
    ~ResetWhenDone() { curl_easy_reset(h); }
  } reset_when_done{h};

  TransferLimits limits = CurrentTransferLimits();
  if (max_answer_bytes != 0 && max_answer_bytes < limits.max_answer_bytes)
    limits.max_answer_bytes = max_answer_bytes;
  const std::optional<std::string> proxy_text =
      proxy && !proxy->empty() ? proxy : std::optional<std::string>();

  for (int attempt = 0;; ++attempt) {
    Answer answer{h, limits.max_answer_bytes, {}, false};
    Progress progress(h, limits);
    if (deadline && std::chrono::steady_clock::now() >= *deadline)
      return {std::nullopt, NoAnswer::kConnectTimeout, 0, {}};
    const Request request{url,    port,          proxy_text,  method,  body,
                          limits, headers.get(), attempt > 0, deadline};
    SetOptions(h, request, progress, answer);
    const CURLcode result = Perform(handles.multi, h);
    if (attempt == 0 && result != CURLE_OK && DiedWhileKept(h, result, progress)) continue;

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    long connect_code = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    if (proxy_text) {
      long offered = 0;
      curl_easy_getinfo(h, CURLINFO_PROXYAUTH_AVAIL, &offered);
      curl::RememberProxyAuth(*proxy_text, offered, status == 407 || connect_code == 407);
    }
    if (result != CURLE_OK) {
      const NoAnswer reason = FailureReason(h, result, answer, progress);
      const long shown =
          reason == NoAnswer::kProxyRefused && connect_code >= 300 ? connect_code : status;
      TransferResult failed{std::nullopt, reason, static_cast<int>(shown), {}};
      // Part of an answer the service meant to give is kept for the caller.
      if (status >= 200 && status <= 299 && !answer.too_large)
        failed.partial = std::move(answer.body);
      return failed;
    }
    // Only a proxy asks for its own credentials; the service never does.
    if (status == 407) return {std::nullopt, NoAnswer::kProxyRefused, 407, {}};
    if (status < 200 || status > 299)
      return {std::nullopt, NoAnswer::kHttpStatus, static_cast<int>(status), {}};
    return {std::move(answer.body), NoAnswer::kNone, static_cast<int>(status), {}};
  }
}

namespace {

void WakeInFlight() {
  std::lock_guard lock(in_flight_mutex);
  for (CURLM* multi : in_flight) curl_multi_wakeup(multi);
}

}  // namespace

void AbortTransfers() {
  transfer::RequestStop(std::nullopt);
  WakeInFlight();
}

void AbortTransfersAfterArriving(std::chrono::milliseconds grace) {
  transfer::RequestStop(grace);
  WakeInFlight();
}

}  // namespace platform
