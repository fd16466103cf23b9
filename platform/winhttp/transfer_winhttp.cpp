// The transfer runs WinHTTP asynchronously: WinHTTP's own threads carry the
// request forward step by step (send, write the body in pieces, receive,
// read), while the calling thread waits in short slices and watches the
// limits, so the stall and low-speed limits work in milliseconds and an abort
// reaches a transfer in flight at once. Closing the request handle is how a
// transfer is ended early; its context lives until WinHTTP says the handle is
// closing, after which no callback touches it. The caller does not wait for
// that beyond a moment: a WinHTTP (Wine's) that finishes a blocked receive
// before it lets go would otherwise hold the caller for as long as the peer
// is silent. Each read takes only what has arrived, so no read blocks.
#include "platform/transfer.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/wide.h"
#include "platform/winhttp/proxy.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kPiece = 64 * 1024;
constexpr auto kSlice = std::chrono::milliseconds(100);
// How long the caller waits for a closing request to say goodbye; after that
// its context is kept until it does (freed by the last callback).
constexpr auto kCloseGrace = std::chrono::milliseconds(500);

std::atomic<bool> aborted{false};

std::mutex limits_mutex;
TransferLimits current_limits;

struct InternetDeleter {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;

// One request's state, shared by the calling thread and WinHTTP's callbacks.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;

  HINTERNET request = nullptr;
  std::string body;  // a copy: callbacks may outlive the caller's text
  std::uint64_t max_answer = 0;

  bool connected = false;  // the connection (and its TLS handshake) stands
  bool finished = false;   // the whole answer is in
  bool failed = false;
  bool closing = false;  // the caller is about to close the request
  bool closed = false;   // WinHTTP will not call again
  int calls_in_progress = 0;

  std::size_t sent = 0;
  std::uint64_t moved = 0;  // both directions together
  std::optional<std::uint64_t> announced;
  std::string answer;
  std::vector<char> buffer = std::vector<char>(kPiece);
};

// Every exchange that still waits, so that an abort can wake it.
std::mutex waiting_mutex;
std::set<Exchange*> waiting;

// Contexts whose request has not yet confirmed its closing.
std::mutex orphans_mutex;
std::vector<std::shared_ptr<Exchange>> orphans;

// The last callback of a closed request: its context may go now.
void Release(Exchange* ex) {
  std::shared_ptr<Exchange> last;
  std::lock_guard lock(orphans_mutex);
  const auto it = std::find_if(orphans.begin(), orphans.end(),
                               [ex](const std::shared_ptr<Exchange>& o) { return o.get() == ex; });
  if (it == orphans.end()) return;
  last = std::move(*it);
  orphans.erase(it);
}

void Fail(Exchange& ex) {
  std::lock_guard lock(ex.mutex);
  ex.failed = true;
  ex.changed.notify_all();
}

// Starts the next WinHTTP call unless the caller is closing the request;
// the call itself runs without our lock, as WinHTTP may call back at once
// on this very thread.
template <typename Call>
void Next(Exchange& ex, Call call) {
  {
    std::lock_guard lock(ex.mutex);
    if (ex.closing || ex.failed) return;
    ++ex.calls_in_progress;
  }
  const bool started = call();
  std::lock_guard lock(ex.mutex);
  --ex.calls_in_progress;
  if (!started) ex.failed = true;
  ex.changed.notify_all();
}

void WriteNextPiece(Exchange& ex) {
  const std::string& body = ex.body;
  std::size_t offset;
  {
    std::lock_guard lock(ex.mutex);
    offset = ex.sent;
  }
  if (offset >= body.size()) {
    Next(ex, [&] { return WinHttpReceiveResponse(ex.request, nullptr) != FALSE; });
    return;
  }
  const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(kPiece, body.size() - offset));
  Next(ex,
       [&] { return WinHttpWriteData(ex.request, body.data() + offset, piece, nullptr) != FALSE; });
}

// Asks what has arrived; the answer (DATA_AVAILABLE) reads that much.
void AwaitNextPiece(Exchange& ex) {
  Next(ex, [&] { return WinHttpQueryDataAvailable(ex.request, nullptr) != FALSE; });
}

void ReadNextPiece(Exchange& ex, DWORD available) {
  const DWORD size = std::min<DWORD>(available, static_cast<DWORD>(ex.buffer.size()));
  Next(ex, [&] { return WinHttpReadData(ex.request, ex.buffer.data(), size, nullptr) != FALSE; });
}

std::optional<std::uint64_t> ContentLength(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                           text, &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  std::uint64_t value = 0;
  for (const wchar_t* p = text; *p; ++p) {
    if (*p < L'0' || *p > L'9' || value > (std::uint64_t{1} << 60)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(*p - L'0');
  }
  return value;
}

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* ex = reinterpret_cast<Exchange*>(context);
  if (ex == nullptr) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST: {
      std::lock_guard lock(ex->mutex);
      ex->connected = true;
      ex->changed.notify_all();
      break;
    }
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      WriteNextPiece(*ex);
      break;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE: {
      const DWORD written = info ? *static_cast<DWORD*>(info) : 0;
      {
        std::lock_guard lock(ex->mutex);
        ex->sent += written;
        ex->moved += written;
        ex->changed.notify_all();
      }
      WriteNextPiece(*ex);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
      const auto announced = ContentLength(ex->request);
      {
        std::lock_guard lock(ex->mutex);
        ex->connected = true;
        ex->announced = announced;
        if (announced && *announced > ex->max_answer) {
          ex->failed = true;
          ex->changed.notify_all();
          break;
        }
        if (announced) {
          try {
            ex->answer.reserve(static_cast<std::size_t>(*announced));
          } catch (...) {
          }
        }
      }
      AwaitNextPiece(*ex);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      const DWORD available = info ? *static_cast<DWORD*>(info) : 0;
      if (available > 0) {
        ReadNextPiece(*ex, available);
        break;
      }
      // Nothing more will come: the answer is whole when it has the length
      // announced.
      std::lock_guard lock(ex->mutex);
      if (ex->announced && *ex->announced != ex->answer.size())
        ex->failed = true;
      else
        ex->finished = true;
      ex->changed.notify_all();
      break;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
      bool more = length > 0;
      {
        std::lock_guard lock(ex->mutex);
        if (length == 0) {
          // A connection that ends before the announced length is no answer.
          if (ex->announced && *ex->announced != ex->answer.size())
            ex->failed = true;
          else
            ex->finished = true;
        } else if (ex->answer.size() + length > ex->max_answer) {
          std::string().swap(ex->answer);
          ex->failed = true;
          more = false;
        } else {
          try {
            ex->answer.append(static_cast<const char*>(info), length);
            ex->moved += length;
          } catch (...) {
            std::string().swap(ex->answer);
            ex->failed = true;
            more = false;
          }
        }
        ex->changed.notify_all();
      }
      if (more) AwaitNextPiece(*ex);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      Fail(*ex);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: {
      {
        std::lock_guard lock(ex->mutex);
        ex->closed = true;
        ex->changed.notify_all();
      }
      Release(ex);  // ex may be gone after this
      break;
    }
    default:
      break;
  }
}

// Watches the movement of one transfer against the stall and low-speed
// limits, as the other backends count them: from the moment the connection
// stands, both directions together.
class Movement {
 public:
  explicit Movement(const TransferLimits& limits) : limits_(limits) {}

  // False when the transfer must end.
  bool Check(Clock::time_point now, std::uint64_t moved) {
    if (!moving_ || moved != last_moved_) {
      moving_ = true;
      last_moved_ = moved;
      last_movement_ = now;
    } else if (now - last_movement_ > limits_.stall) {
      return false;
    }
    if (limits_.low_speed_bytes == 0 || limits_.low_speed_window <= Clock::duration::zero())
      return true;
    if (samples_.empty() || now - samples_.back().at >= kSlice) samples_.push_back({now, moved});
    while (samples_.size() > 1 && now - samples_[1].at >= limits_.low_speed_window)
      samples_.pop_front();
    if (now - samples_.front().at < limits_.low_speed_window) return true;
    return moved - samples_.front().moved >= limits_.low_speed_bytes;
  }

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t moved;
  };
  TransferLimits limits_;
  bool moving_ = false;
  std::uint64_t last_moved_ = 0;
  Clock::time_point last_movement_{};
  std::deque<Sample> samples_;
};

class Waiting {
 public:
  explicit Waiting(Exchange* ex) : ex_(ex) {
    std::lock_guard lock(waiting_mutex);
    waiting.insert(ex_);
  }
  ~Waiting() {
    std::lock_guard lock(waiting_mutex);
    waiting.erase(ex_);
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  Exchange* ex_;
};

// Waits for the end of the transfer; true when the whole answer is in.
bool Await(Exchange& ex, const TransferLimits& limits) {
  Waiting registered(&ex);
  const auto started = Clock::now();
  Movement movement(limits);
  std::unique_lock lock(ex.mutex);
  for (;;) {
    if (ex.finished) return true;
    if (ex.failed || aborted.load()) return false;
    const auto now = Clock::now();
    if (!ex.connected) {
      if (now - started > limits.connect) return false;
    } else if (!movement.Check(now, ex.moved)) {
      return false;
    }
    ex.changed.wait_for(lock, kSlice);
  }
}

// Ends the request and waits until WinHTTP lets go of its context.
void Close(const std::shared_ptr<Exchange>& ex) {
  {
    std::unique_lock lock(ex->mutex);
    ex->closing = true;
    ex->changed.wait(lock, [&] { return ex->calls_in_progress == 0; });
  }
  WinHttpCloseHandle(ex->request);
  {
    std::unique_lock lock(ex->mutex);
    if (ex->changed.wait_for(lock, kCloseGrace, [&] { return ex->closed; })) return;
  }
  // Kept for the last callback, which releases it; unless that has come in
  // the meantime.
  std::lock_guard keep(orphans_mutex);
  std::lock_guard lock(ex->mutex);
  if (ex->closed) return;
  orphans.push_back(ex);
  // The late callback runs this module's code: a program that unloads the
  // library right after this call must not pull that code away under it,
  // so the module stays loaded until the process ends.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&OnStatus), &self);
}

std::optional<INTERNET_PORT> PortNumber(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const long port = std::stol(text);
  if (port < 1 || port > 65535) return std::nullopt;
  return static_cast<INTERNET_PORT>(port);
}

struct Target {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

std::optional<Target> Crack(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::nullopt;
  if (parts.dwHostNameLength == 0) return std::nullopt;
  Target target;
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty()) target.path = L"/";
  return target;
}

DWORD Milliseconds(std::chrono::milliseconds limit) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 1, 0x7FFFFFFF));
}

}  // namespace

TransferResult Transfer(const std::string& url, const std::optional<std::string>& port,
                        const std::optional<std::string>& proxy, const std::string& method,
                        const std::string& body, std::uint64_t max_answer_bytes) {
  if (aborted.load() || body.size() > 0xFFFFFFFFu) return {};
  const auto wide_url = win32::WideName(url);
  const auto wide_method = win32::WideName(method);
  if (!wide_url || !wide_method || wide_method->empty() ||
      wide_url->find(L'\0') != std::wstring::npos || wide_method->find(L'\0') != std::wstring::npos)
    return {};
  auto target = Crack(*wide_url);
  if (!target) return {};
  if (port)
    if (auto number = PortNumber(*port)) target->port = *number;
  const std::optional<std::string> proxy_text =
      proxy && !proxy->empty() ? proxy : std::optional<std::string>();
  if (proxy_text && proxy_text->find('\0') != std::string::npos) return {};

  TransferLimits limits = CurrentTransferLimits();
  if (max_answer_bytes != 0 && max_answer_bytes < limits.max_answer_bytes)
    limits.max_answer_bytes = max_answer_bytes;
  const auto route = winhttp::ProxyFor(*wide_url, proxy_text, limits.connect);
  if (!route.usable) return {};
  // The proxy goes with the session, opened for this one transfer: a
  // request's own proxy setting is not honoured everywhere (Wine). No agent
  // text: the requests look like the other backends' (none either).
  Internet session(WinHttpOpen(
      nullptr, route.proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
      route.proxy ? route.proxy->c_str() : WINHTTP_NO_PROXY_NAME,
      route.proxy && route.bypass ? route.bypass->c_str() : WINHTTP_NO_PROXY_BYPASS,
      WINHTTP_FLAG_ASYNC));
  if (!session) return {};
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                        sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;  // systems that know no TLS 1.3
    WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
  Internet connection(WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
  if (!connection) return {};

  auto ex = std::make_shared<Exchange>();
  ex->body = body;
  ex->max_answer = limits.max_answer_bytes;
  ex->request = WinHttpOpenRequest(connection.get(), wide_method->c_str(), target->path.c_str(),
                                   nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   target->secure ? WINHTTP_FLAG_SECURE : 0);
  if (ex->request == nullptr) return {};

  // Answers are taken as they come: no redirects followed, no cookies kept,
  // no credentials offered, as on the other backends.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(ex->request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(ex->request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
  // WinHTTP's own time-outs only back up the watch kept below.
  const DWORD connect_ms = Milliseconds(limits.connect);
  const DWORD stall_ms = Milliseconds(limits.stall + std::chrono::seconds(5));
  WinHttpSetTimeouts(ex->request, connect_ms, connect_ms, stall_ms, stall_ms);

  const DWORD flags = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                      WINHTTP_CALLBACK_FLAG_SEND_REQUEST;
  if (WinHttpSetStatusCallback(ex->request, OnStatus, flags, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    WinHttpCloseHandle(ex->request);
    return {};
  }

  const bool form = method == "POST" || !body.empty();
  const wchar_t* headers = form ? L"Content-Type: application/x-www-form-urlencoded" : nullptr;
  Next(*ex, [&] {
    return WinHttpSendRequest(ex->request, headers, headers ? static_cast<DWORD>(-1L) : 0,
                              WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(body.size()),
                              reinterpret_cast<DWORD_PTR>(ex.get())) != FALSE;
  });

  const bool whole = Await(*ex, limits);
  Close(ex);
  if (!whole || aborted.load()) return {};
  std::lock_guard lock(ex->mutex);
  return {std::move(ex->answer), NoAnswer::kNone, 0};
}

std::optional<std::string> LoadFromURL(const std::string& url,
                                       const std::optional<std::string>& port,
                                       const std::optional<std::string>& proxy,
                                       const std::string& method, const std::string& body) {
  return Transfer(url, port, proxy, method, body).body;
}

TransferLimits CurrentTransferLimits() {
  std::lock_guard lock(limits_mutex);
  return current_limits;
}

void SetTransferLimits(TransferLimits limits) {
  std::lock_guard lock(limits_mutex);
  current_limits = limits;
}

void AbortTransfers() {
  aborted.store(true);
  std::lock_guard lock(waiting_mutex);
  for (Exchange* ex : waiting) {
    std::lock_guard ex_lock(ex->mutex);
    ex->changed.notify_all();
  }
}

}  // namespace platform
