// The answer to a proxy that asks who we are (407).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include "platform/winhttp/proxy.h"

namespace platform::winhttp {

// Sets the credentials for the proxy's challenge on `request`, which has
// just received a 407: Negotiate, else NTLM, with the logged-on user's
// credentials (or the configured proxy address's, when it holds them);
// Basic only with credentials from the configured proxy address, since
// Basic would show the user's password to the proxy and nothing asks the
// user. True when the request should be sent again; nothing ever asks
// interactively.
bool AnswerProxyChallenge(HINTERNET request, const Route& route);

}  // namespace platform::winhttp
