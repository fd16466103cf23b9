#include "platform/winhttp/sessions.h"

#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace platform::winhttp {
namespace {

// The handles are never closed: they live as long as the process, and
// closing them while the system tears a library down (under the loader's
// lock) is not safe. The module stays loaded (transfer_winhttp.cpp), so no
// callback of theirs outlives its code.
std::mutex handles_mutex;
std::map<std::wstring, HINTERNET> sessions;  // route -> session
std::map<std::tuple<HINTERNET, std::wstring, INTERNET_PORT>, HINTERNET> connections;
std::set<HINTERNET> answered;  // connection handles
int opened = 0;

std::wstring KeyOf(const Route& route) {
  if (!route.proxy) return L"";
  return *route.proxy + L"|" + route.bypass.value_or(L"");
}

HINTERNET Open(const Route& route) {
  // The proxy goes with the session: a request's own proxy setting is not
  // honoured everywhere (Wine). No agent text: the requests look like the
  // other backends' (none either).
  HINTERNET session = WinHttpOpen(
      nullptr, route.proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
      route.proxy ? route.proxy->c_str() : WINHTTP_NO_PROXY_NAME,
      route.proxy && route.bypass ? route.bypass->c_str() : WINHTTP_NO_PROXY_BYPASS,
      WINHTTP_FLAG_ASYNC);
  if (session == nullptr) return nullptr;
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  if (!WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;  // systems that know no TLS 1.3
    WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
  return session;
}

}  // namespace

HINTERNET SessionFor(const Route& route) {
  std::lock_guard lock(handles_mutex);
  HINTERNET& session = sessions[KeyOf(route)];
  if (session == nullptr) {
    session = Open(route);
    if (session != nullptr) ++opened;
  }
  return session;
}

HINTERNET ConnectionFor(HINTERNET session, const std::wstring& host, INTERNET_PORT port) {
  std::lock_guard lock(handles_mutex);
  HINTERNET& connection = connections[{session, host, port}];
  if (connection == nullptr) connection = WinHttpConnect(session, host.c_str(), port, 0);
  return connection;
}

bool HasAnswered(HINTERNET connection) {
  std::lock_guard lock(handles_mutex);
  return answered.count(connection) != 0;
}

void NoteAnswered(HINTERNET connection) {
  std::lock_guard lock(handles_mutex);
  answered.insert(connection);
}

int SessionsOpened() {
  std::lock_guard lock(handles_mutex);
  return opened;
}

}  // namespace platform::winhttp
