// The transfer drives libcurl's multi interface itself: it waits at most a
// short slice at a time, so the stall limit works in milliseconds and an
// abort reaches a transfer in flight at once instead of at curl's next
// once-a-second progress call.
#include "platform/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "platform/environment.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> aborted{false};
std::atomic<std::int64_t> connect_limit_ms{TransferLimits{}.connect.count()};
std::atomic<std::int64_t> stall_limit_ms{TransferLimits{}.stall.count()};

// Transfers in flight, so that an abort can wake them from their wait.
std::mutex in_flight_mutex;
std::set<CURLM*> in_flight;

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool GlobalInit() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

struct Progress {
  CURL* easy = nullptr;
  Clock::duration stall_limit;
  Clock::time_point last_movement = Clock::now();
  curl_off_t last_down = -1, last_up = -1;
  bool stalled = false;
};

int OnProgress(void* data, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* p = static_cast<Progress*>(data);
  if (aborted.load()) return 1;
  auto now = Clock::now();
  // Until the connection (with its TLS handshake) stands, the connect limit
  // applies; the stall clock starts with the first chance to send.
  curl_off_t ready = 0;
  if (curl_easy_getinfo(p->easy, CURLINFO_PRETRANSFER_TIME_T, &ready) != CURLE_OK || ready <= 0) {
    p->last_movement = now;
    return 0;
  }
  if (down != p->last_down || up != p->last_up) {
    p->last_down = down;
    p->last_up = up;
    p->last_movement = now;
  } else if (now - p->last_movement > p->stall_limit) {
    p->stalled = true;
    return 1;
  }
  return 0;
}

struct Answer {
  CURL* easy = nullptr;
  std::string body;
  bool sized = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  std::size_t bytes = size * count;
  try {
    if (!answer->sized) {
      answer->sized = true;
      curl_off_t length = -1;
      // Capped, so that a lying header cannot make us reserve gigabytes.
      if (curl_easy_getinfo(answer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
              CURLE_OK &&
          length > 0)
        answer->body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, 1 << 30)));
    }
    answer->body.append(data, bytes);
  } catch (...) {
    return 0;  // out of memory: curl ends the transfer with an error
  }
  return bytes;
}

std::optional<long> PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  long port = std::stol(text);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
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
      if (aborted.load()) break;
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

}  // namespace

std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body) {
  if (aborted.load() || !GlobalInit()) return std::nullopt;
  // curl takes zero-terminated texts: a zero byte would silently shorten them.
  if (url.find('\0') != std::string::npos || method.find('\0') != std::string::npos ||
      (proxy && proxy->find('\0') != std::string::npos))
    return std::nullopt;

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return std::nullopt;
  CURL* h = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
  if (!headers) return std::nullopt;

  Answer answer{h, {}, false};
  Progress progress{h, std::chrono::milliseconds(stall_limit_ms.load())};

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "POST" || !body.empty()) {
    // Handed over without a copy: request bodies may be hundreds of megabytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  if (port)
    if (auto number = PortNumber(*port)) curl_easy_setopt(h, CURLOPT_PORT, *number);
  if (proxy && !proxy->empty()) curl_easy_setopt(h, CURLOPT_PROXY, proxy->c_str());

  auto bundle = SystemEnv("CURL_CA_BUNDLE");
  if (bundle && !bundle->empty()) curl_easy_setopt(h, CURLOPT_CAINFO, bundle->c_str());
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit_ms.load()));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);

  CURLcode result = Perform(multi.get(), h);
  if (result != CURLE_OK || aborted.load()) return std::nullopt;
  return std::move(answer.body);
}

TransferLimits CurrentTransferLimits() {
  return {std::chrono::milliseconds(connect_limit_ms.load()),
          std::chrono::milliseconds(stall_limit_ms.load())};
}

void SetTransferLimits(TransferLimits limits) {
  connect_limit_ms.store(limits.connect.count());
  stall_limit_ms.store(limits.stall.count());
}

void AbortTransfers() {
  aborted.store(true);
  std::lock_guard lock(in_flight_mutex);
  for (CURLM* multi : in_flight) curl_multi_wakeup(multi);
}

}  // namespace platform
