// The curl handles a thread transfers with, kept for the thread's life, so
// that its requests share one connection (and TLS session) per service
// instead of paying a TCP connect and a full handshake each.
#pragma once

#include <curl/curl.h>

namespace platform::curl {

// The easy handle and the multi handle that drives it (and holds its
// connections). Both null when curl could not be set up. The easy handle
// shares name lookups and TLS sessions with every other thread's.
struct ThreadHandles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
};
ThreadHandles HandlesOfThisThread();

// Keeps the module holding this code loaded until the process ends: the
// inquiry library is loaded and unloaded by other programs, and the handles
// above (kept by threads of those programs) would otherwise outlive it.
void KeepModuleLoaded();

}  // namespace platform::curl
