// The transfer runs WinHTTP asynchronously, driven from the calling thread:
// it starts each step (send, write the body in pieces, receive, ask what has
// arrived, read it) and waits for WinHTTP's callback to say the step is
// done, in short slices, watching the limits meanwhile; so the stall and
// low-speed limits work in milliseconds and an abort reaches a transfer in
// flight at once. Callbacks only note and wake. Closing the request handle
// is how a transfer is ended early; its context lives until WinHTTP says
// the handle is closing, after which no callback touches it. The caller
// does not wait for that beyond a moment: a WinHTTP (Wine's) that finishes a
// blocked receive before it lets go would otherwise hold the caller for as
// long as the peer is silent. Each read takes only what has arrived, so no
// read blocks.
#include "platform/transfer.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/common/transfer_backend.h"
#include "platform/common/transfer_movement.h"
#include "platform/common/transfer_port.h"
#include "platform/common/transfer_stop.h"
#include "platform/service_address.h"
#include "platform/win32/wide.h"
#include "platform/winhttp/no_answer_reason.h"
#include "platform/winhttp/proxy.h"
#include "platform/winhttp/proxy_auth.h"
#include "platform/winhttp/sessions.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kPiece = 64 * 1024;
constexpr auto kSlice = std::chrono::milliseconds(100);
// How long the caller waits for a closing request to say goodbye; after that
// its context is kept until it does (freed by the last callback).
constexpr auto kCloseGrace = std::chrono::milliseconds(500);

// Set with every stop of platform/common/transfer_stop.h: proxy discovery
// watches it too.
std::atomic<bool> aborted{false};

// One request's state, shared by the calling thread and WinHTTP's callbacks.
// The calling thread makes every WinHTTP call, one at a time; a callback
// only notes how the call in progress ended and wakes the caller, so no
// WinHTTP call runs inside a callback and nothing recurses.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;

  HINTERNET request = nullptr;
  std::string body;   // a copy: callbacks may outlive the caller's text
  bool form = false;  // the body is form fields
  std::vector<char> buffer = std::vector<char>(kPiece);

  bool connected = false;     // the connection (and its TLS handshake) stands
  DWORD completed = 0;        // the completion the last call brought, 0: none yet
  DWORD completed_value = 0;  // its byte count, where it has one
  bool failed = false;
  DWORD error = 0;
  DWORD secure_flags = 0;
  bool closed = false;  // WinHTTP will not call again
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
  const DWORD value = info != nullptr && length >= sizeof(DWORD) ? *static_cast<DWORD*>(info) : 0;
  std::unique_lock lock(ex->mutex);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST:
      ex->connected = true;
      break;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
      ex->secure_flags |= value;
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      ex->connected = true;
      ex->completed = status;
      ex->completed_value = 0;
      break;
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      ex->completed = status;
      ex->completed_value = value;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      ex->completed = status;
      ex->completed_value = length;  // the bytes read into the buffer
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      ex->failed = true;
      ex->error = info != nullptr ? static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError : 0;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      ex->closed = true;
      ex->changed.notify_all();
      lock.unlock();
      Release(ex);  // ex may be gone after this
      return;
    default:
      return;
  }
  ex->changed.notify_all();
}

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

// Makes one request's WinHTTP calls from the calling thread and waits for
// each to complete, watching the limits meanwhile: the connect limit until
// the connection stands (counted from `started`, so that proxy discovery
// spends from it too), then the stall and low-speed limits.
class Driver {
 public:
  Driver(Exchange& ex, const TransferLimits& limits, Clock::time_point started,
         std::optional<Clock::time_point> deadline, bool through_proxy)
      : ex_(ex),
        limits_(limits),
        started_(started),
        deadline_(deadline),
        through_proxy_(through_proxy),
        movement_(limits) {}

  // Starts `call` and waits until it completes with `expected`; its byte
  // count then, or nothing with reason() set.
  template <typename Call>
  std::optional<DWORD> Run(DWORD expected, Call call) {
    {
      std::lock_guard lock(ex_.mutex);
      ex_.completed = 0;
    }
    // WinHTTP may call back on this very thread before the call returns:
    // no lock is held across it.
    if (!call()) {
      const DWORD error = GetLastError();
      std::lock_guard lock(ex_.mutex);
      return Fail(error);
    }
    std::unique_lock lock(ex_.mutex);
    for (;;) {
      if (ex_.completed == expected) return ex_.completed_value;
      if (ex_.failed) return Fail(ex_.error);
      if (transfer::MustStop(arriving_)) return Stop(NoAnswer::kAborted);
      const auto now = Clock::now();
      if (deadline_ && now >= *deadline_)
        return Stop(ex_.connected ? NoAnswer::kStalled : NoAnswer::kConnectTimeout);
      if (!ex_.connected) {
        if (now - started_ > limits_.connect) return Stop(NoAnswer::kConnectTimeout);
      } else if (!movement_.Check(now, moved_)) {
        return Stop(NoAnswer::kStalled);
      }
      ex_.changed.wait_for(lock, kSlice);
    }
  }

  void Moved(std::uint64_t bytes) { moved_ += bytes; }
  // Bytes of the answer's body have come: a graceful stop lets it finish.
  void Arriving() { arriving_ = true; }
  NoAnswer reason() const { return reason_; }
  DWORD error() const { return error_; }

 private:
  // Under the exchange's lock.
  std::optional<DWORD> Fail(DWORD error) {
    if (transfer::MustStop(arriving_)) return Stop(NoAnswer::kAborted);
    error_ = error;
    winhttp::FailedRequest failed;
    failed.error = error;
    failed.secure_flags = ex_.secure_flags;
    failed.connected = ex_.connected;
    failed.through_proxy = through_proxy_;
    return Stop(winhttp::ReasonOf(failed));
  }
  std::optional<DWORD> Stop(NoAnswer reason) {
    reason_ = reason;
    return std::nullopt;
  }

  Exchange& ex_;
  TransferLimits limits_;
  Clock::time_point started_;
  std::optional<Clock::time_point> deadline_;
  bool through_proxy_;
  transfer::MovementWatch movement_;
  std::uint64_t moved_ = 0;  // both directions together
  bool arriving_ = false;
  NoAnswer reason_ = NoAnswer::kOther;
  DWORD error_ = 0;
};

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return 0;
  return status;
}

// Sends the request with its body and waits for the answer's headers. The
// body goes in pieces, so that the stall watch sees it move; `whole` hands
// it over with the request instead, for a request WinHTTP may have to send
// again by itself (a proxy's challenge answered: Wine repeats the request
// on the next challenge step and can repeat only a body it was given whole).
bool SendAndReceive(Exchange& ex, Driver& driver, bool whole = false) {
  const wchar_t* headers = ex.form ? L"Content-Type: application/x-www-form-urlencoded" : nullptr;
  const DWORD size = static_cast<DWORD>(ex.body.size());
  if (!driver.Run(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, [&] {
        return WinHttpSendRequest(ex.request, headers, headers ? static_cast<DWORD>(-1L) : 0,
                                  whole && size > 0 ? ex.body.data() : WINHTTP_NO_REQUEST_DATA,
                                  whole ? size : 0, size,
                                  reinterpret_cast<DWORD_PTR>(&ex)) != FALSE;
      }))
    return false;
  if (whole) driver.Moved(size);
  for (std::size_t sent = whole ? ex.body.size() : 0; sent < ex.body.size();) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(kPiece, ex.body.size() - sent));
    const auto written = driver.Run(WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE, [&] {
      return WinHttpWriteData(ex.request, ex.body.data() + sent, piece, nullptr) != FALSE;
    });
    if (!written) return false;
    sent += *written;
    driver.Moved(*written);
  }
  return driver
      .Run(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE,
           [&] { return WinHttpReceiveResponse(ex.request, nullptr) != FALSE; })
      .has_value();
}

// Reads the answer body, dropping it beyond `max_answer`; each read takes
// only what has arrived, so no read blocks.
// On a failure after part of the body came, that part goes to `partial`.
std::optional<std::string> ReadBody(Exchange& ex, Driver& driver, std::uint64_t max_answer,
                                    NoAnswer& too_large, std::string& partial) {
  const auto announced = ContentLength(ex.request);
  if (announced && *announced > max_answer) {
    too_large = NoAnswer::kAnswerTooLarge;
    return std::nullopt;
  }
  std::string answer;
  if (announced) {
    try {
      answer.reserve(static_cast<std::size_t>(*announced));
    } catch (...) {
    }
  }
  for (;;) {
    const auto available = driver.Run(WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, [&] {
      return WinHttpQueryDataAvailable(ex.request, nullptr) != FALSE;
    });
    if (!available) {
      partial = std::move(answer);
      return std::nullopt;
    }
    DWORD got = 0;
    if (*available > 0) {
      const DWORD size = std::min<DWORD>(*available, static_cast<DWORD>(ex.buffer.size()));
      const auto read = driver.Run(WINHTTP_CALLBACK_STATUS_READ_COMPLETE, [&] {
        return WinHttpReadData(ex.request, ex.buffer.data(), size, nullptr) != FALSE;
      });
      if (!read) {
        partial = std::move(answer);
        return std::nullopt;
      }
      got = std::min(*read, size);
    }
    if (got == 0) {
      // A connection that ends before the announced length is no answer.
      if (announced && *announced != answer.size()) {
        partial = std::move(answer);
        return std::nullopt;
      }
      return answer;
    }
    if (answer.size() + got > max_answer) {
      too_large = NoAnswer::kAnswerTooLarge;
      return std::nullopt;
    }
    try {
      answer.append(ex.buffer.data(), got);
    } catch (...) {
      too_large = NoAnswer::kAnswerTooLarge;
      return std::nullopt;
    }
    driver.Moved(got);
    driver.Arriving();
  }
}

// Ends the request and waits, briefly, until WinHTTP lets go of its context.
void Close(const std::shared_ptr<Exchange>& ex) {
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
}

// WinHTTP calls back on its own threads into this module's code, also after
// a transfer has returned (the closing of a request, a discovery that ran
// late). A program that loads the inquiry library, calls it and unloads it
// at once would pull that code away under such a callback; so the module
// stays loaded, from its first transfer, until the process ends.
void KeepModuleLoaded() {
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&OnStatus), &self);
  });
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

// How long a transfer waits for proxy discovery: half its connect limit
// (and of its deadline), so that the other half is left for connecting
// without it.
Clock::time_point DiscoveryWait(Clock::time_point started, const TransferLimits& limits,
                                std::optional<Clock::time_point> deadline) {
  const auto wait = started + limits.connect / 2;
  if (!deadline) return wait;
  return std::min(wait, started + (*deadline - started) / 2);
}

DWORD Milliseconds(std::chrono::milliseconds limit) {
  return static_cast<DWORD>(std::clamp<std::int64_t>(limit.count(), 1, 0x7FFFFFFF));
}

struct Request {
  const Target& target;
  const std::wstring& method;
  const std::string& body;
  bool form;
  const winhttp::Route& route;
  const TransferLimits& limits;
  Clock::time_point started;
  std::optional<Clock::time_point> deadline;  // of the whole call
  // By when the connection must stand: the connect limit, or the deadline
  // when that comes first.
  Clock::time_point connect_by() const {
    return deadline ? std::min(started + limits.connect, *deadline) : started + limits.connect;
  }
};

struct Attempt {
  std::optional<std::string> answer;
  std::string partial;  // of an answer that did not end cleanly
  NoAnswer reason = NoAnswer::kOther;
  DWORD status = 0;
  bool died = false;  // the connection ended before a byte of an answer came
};

// One request on `connection`; `fresh` keeps it off the connections the
// session holds.
Attempt RunRequest(HINTERNET connection, const Request& r, bool fresh) {
  Attempt attempt;
  auto ex = std::make_shared<Exchange>();
  ex->body = r.body;
  ex->form = r.form;
  ex->request = WinHttpOpenRequest(connection, r.method.c_str(), r.target.path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   r.target.secure ? WINHTTP_FLAG_SECURE : 0);
  if (ex->request == nullptr) return attempt;
  // The context is in place before a callback can come, so that no callback
  // (not even the closing of a request that never went out) finds none.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(ex.get());
  WinHttpSetOption(ex->request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);

  // Answers are taken as they come: no redirects followed, no cookies kept,
  // no credentials offered unless a proxy wants them (below), as on the
  // other backends. Keep-alive stays on: the session keeps the connection
  // for the next request, and the proxy's Negotiate and NTLM need the
  // connection they began on.
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  if (fresh) features |= WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(ex->request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(ex->request, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
  // WinHTTP's own time-outs only back up the watch the driver keeps; the
  // connect limit's time left after discovery.
  const DWORD connect_ms = Milliseconds(
      std::chrono::duration_cast<std::chrono::milliseconds>(r.connect_by() - Clock::now()));
  const DWORD stall_ms = Milliseconds(r.limits.stall + std::chrono::seconds(5));
  WinHttpSetTimeouts(ex->request, connect_ms, connect_ms, stall_ms, stall_ms);

  const DWORD flags = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                      WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE;
  if (WinHttpSetStatusCallback(ex->request, OnStatus, flags, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    WinHttpCloseHandle(ex->request);
    return attempt;
  }
  // A proxy that asked for credentials before gets them with the first
  // request, not after refusing it.
  const bool offered =
      r.route.proxy && winhttp::OfferKnownProxyScheme(ex->request, r.route, r.target.secure);

  Driver driver(*ex, r.limits, r.started, r.deadline, r.route.proxy.has_value());
  {
    Waiting registered(ex.get());
    bool answered = SendAndReceive(*ex, driver, offered);
    if (answered) attempt.status = StatusCode(ex->request);
    // A proxy that asks who we are gets one answer; a second 407 is its no.
    if (answered && attempt.status == HTTP_STATUS_PROXY_AUTH_REQ && r.route.proxy) {
      winhttp::ForgetProxyScheme(r.route);
      if (winhttp::AnswerProxyChallenge(ex->request, r.route)) {
        answered = SendAndReceive(*ex, driver, true);
        attempt.status = answered ? StatusCode(ex->request) : 0;
      }
    }
    if (!answered) {
      attempt.reason = driver.reason();
      attempt.died = attempt.reason == NoAnswer::kOther &&
                     (driver.error() == ERROR_WINHTTP_CONNECTION_ERROR ||
                      driver.error() == ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
    } else if (winhttp::ReasonOfStatus(attempt.status) != NoAnswer::kNone) {
      attempt.reason = winhttp::ReasonOfStatus(attempt.status);
    } else {
      attempt.answer =
          ReadBody(*ex, driver, r.limits.max_answer_bytes, attempt.reason, attempt.partial);
      if (!attempt.answer && attempt.reason != NoAnswer::kAnswerTooLarge)
        attempt.reason = driver.reason();
    }
  }
  Close(ex);
  return attempt;
}

}  // namespace

TransferResult transfer::TransferUntil(
    std::optional<std::chrono::steady_clock::time_point> deadline, const std::string& url,
    const std::optional<std::string>& port, const std::optional<std::string>& proxy,
    const std::string& method, const std::string& body, std::uint64_t max_answer_bytes) {
  TransferResult result;
  if (transfer::StopRequested()) {
    result.reason = NoAnswer::kAborted;
    return result;
  }
  KeepModuleLoaded();
  const auto started = Clock::now();
  if (body.size() > 0xFFFFFFFFu) return result;
  const auto wide_url = win32::WideName(url);
  const auto wide_method = win32::WideName(method);
  if (!wide_url || !wide_method || wide_method->empty() ||
      wide_url->find(L'\0') != std::wstring::npos || wide_method->find(L'\0') != std::wstring::npos)
    return result;
  auto target = Crack(*wide_url);
  if (!target) return result;
  if (port)
    if (auto number = transfer::PortNumber(*port))
      target->port = static_cast<INTERNET_PORT>(*number);
  const std::optional<std::string> proxy_text =
      proxy && !proxy->empty() ? proxy : std::optional<std::string>();
  if (proxy_text && proxy_text->find('\0') != std::string::npos) return result;

  TransferLimits limits = CurrentTransferLimits();
  if (max_answer_bytes != 0 && max_answer_bytes < limits.max_answer_bytes)
    limits.max_answer_bytes = max_answer_bytes;
  // This computer itself is always reached directly: the system's proxy
  // (or the one discovery names) knows nothing of our loopback.
  const auto route = !proxy_text && IsLoopbackUrl(url)
                         ? winhttp::Route{}
                         : winhttp::ProxyFor(*wide_url, proxy_text,
                                             DiscoveryWait(started, limits, deadline), aborted);
  switch (route.state) {
    case winhttp::RouteState::kReady:
      break;
    case winhttp::RouteState::kUnusable:
      return result;
    case winhttp::RouteState::kAborted:
      result.reason = NoAnswer::kAborted;
      return result;
  }
  HINTERNET session = winhttp::SessionFor(route);
  if (session == nullptr) return result;
  HINTERNET connection = winhttp::ConnectionFor(session, target->host, target->port);
  if (connection == nullptr) return result;

  const Request request{*target, *wide_method, body,    method == "POST" || !body.empty(),
                        route,   limits,       started, deadline};
  Attempt attempt = RunRequest(connection, request, false);
  // A kept connection the service closed while it lay idle shows only when
  // used: nothing comes back. The request goes once more, on a new one.
  if (attempt.died && winhttp::HasAnswered(connection) && !transfer::StopRequested())
    attempt = RunRequest(connection, request, true);
  result.http_status = static_cast<int>(attempt.status);
  if (attempt.answer) {
    winhttp::NoteAnswered(connection);
    result.body = std::move(attempt.answer);
    result.reason = NoAnswer::kNone;
    return result;
  }
  result.reason = transfer::StopRequested() && attempt.reason == NoAnswer::kOther
                      ? NoAnswer::kAborted
                      : attempt.reason;
  result.partial = std::move(attempt.partial);
  // The proxy discovery named may be what failed.
  if (result.reason != NoAnswer::kAborted) winhttp::RediscoverProxies();
  return result;
}

void AbortTransfers() {
  AbortTransfersAfterArriving(std::chrono::milliseconds(0));
}

void AbortTransfersAfterArriving(std::chrono::milliseconds grace) {
  transfer::RequestStop(grace);
  aborted.store(true);
  std::lock_guard lock(waiting_mutex);
  for (Exchange* ex : waiting) {
    std::lock_guard ex_lock(ex->mutex);
    ex->changed.notify_all();
  }
}

}  // namespace platform
