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
// The scheme it chose is remembered for the proxy.
bool AnswerProxyChallenge(HINTERNET request, const Route& route);

// Sets the credentials of the scheme the proxy of `route` asked for last on
// a request about to be sent, so that the proxy need not refuse it first;
// false when nothing is known of that proxy. `secure`: the request goes
// through a tunnel (https).
bool OfferKnownProxyScheme(HINTERNET request, const Route& route, bool secure);

// After a refusal: the next request waits for the proxy's challenge again.
void ForgetProxyScheme(const Route& route);

}  // namespace platform::winhttp
