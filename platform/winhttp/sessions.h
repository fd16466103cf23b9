// The WinHTTP sessions and connection handles of the process. A session
// holds its connections (and, behind an NTLM or Negotiate proxy, their
// authentication): one kept for the whole run lets an idle agent use one
// connection where a session per request paid a TCP connect, a TLS
// handshake and the proxy's challenge for every exchange.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/winhttp/proxy.h"

namespace platform::winhttp {

// The asynchronous session for requests along `route` (its proxy and
// exceptions, or none), opened at its first use and kept until the process
// ends. Null when WinHTTP cannot open one.
HINTERNET SessionFor(const Route& route);

// The connection handle for `host`:`port` in `session`, kept likewise.
HINTERNET ConnectionFor(HINTERNET session, const std::wstring& host, INTERNET_PORT port);

// Whether a request on `connection` has brought an answer before, so that
// the session may hold a kept connection for it.
bool HasAnswered(HINTERNET connection);
void NoteAnswered(HINTERNET connection);

// How many sessions this process has opened, for the tests.
int SessionsOpened();

}  // namespace platform::winhttp
