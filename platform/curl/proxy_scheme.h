// The authentication scheme each configured proxy asked for, remembered for
// the process: a kept handle then sends its credentials with the first
// request of a new connection instead of learning the scheme from a 407
// every time.
#pragma once

#include <string>

namespace platform::curl {

// CURLOPT_PROXYAUTH for the proxy named by `proxy_text`: the one scheme it
// asked for before, else CURLAUTH_ANY (let the proxy's 407 say).
long ProxyAuthFor(const std::string& proxy_text);

// After a request through the proxy: `offered` is what its 407 offered
// (CURLINFO_PROXYAUTH_AVAIL), `refused` whether it still said 407 at the
// end. A refusal forgets the scheme, so the next request asks again.
void RememberProxyAuth(const std::string& proxy_text, long offered, bool refused);

}  // namespace platform::curl
