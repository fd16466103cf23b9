// WinHTTP's errors in the words every backend uses (platform/transfer.h).
#pragma once

#include <windows.h>

#include "platform/transfer.h"

namespace platform::winhttp {

// What we know of a request when it failed.
struct FailedRequest {
  DWORD error = 0;         // ERROR_WINHTTP_... of the failed call or callback
  DWORD secure_flags = 0;  // WINHTTP_CALLBACK_STATUS_FLAG_... of a secure failure
  bool connected = false;  // the connection (and its TLS handshake) stood
  bool through_proxy = false;
};

NoAnswer ReasonOf(const FailedRequest& failed);

// The reason for a final status outside 200-299.
NoAnswer ReasonOfStatus(DWORD status);

}  // namespace platform::winhttp
