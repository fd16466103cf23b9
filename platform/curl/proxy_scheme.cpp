#include "platform/curl/proxy_scheme.h"

#include <curl/curl.h>

#include <map>
#include <mutex>

namespace platform::curl {
namespace {

std::mutex known_mutex;
std::map<std::string, long> known;  // proxy text -> one CURLAUTH_ bit

// The scheme curl picks itself among several offered, in its order, of
// those this curl speaks.
long Chosen(long offered) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  const int features = info ? info->features : 0;
  if ((offered & CURLAUTH_NEGOTIATE) && (features & CURL_VERSION_SPNEGO)) return CURLAUTH_NEGOTIATE;
  if (offered & CURLAUTH_DIGEST) return CURLAUTH_DIGEST;
  if ((offered & CURLAUTH_NTLM) && (features & CURL_VERSION_NTLM)) return CURLAUTH_NTLM;
  if (offered & CURLAUTH_BASIC) return CURLAUTH_BASIC;
  return 0;
}

}  // namespace

long ProxyAuthFor(const std::string& proxy_text) {
  std::lock_guard lock(known_mutex);
  const auto it = known.find(proxy_text);
  return it == known.end() ? static_cast<long>(CURLAUTH_ANY) : it->second;
}

void RememberProxyAuth(const std::string& proxy_text, long offered, bool refused) {
  std::lock_guard lock(known_mutex);
  if (refused) {
    known.erase(proxy_text);
    return;
  }
  if (const long scheme = Chosen(offered); scheme != 0) known[proxy_text] = scheme;
}

}  // namespace platform::curl
