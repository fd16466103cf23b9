// A loopback TCP port that nobody listens on right now.
#pragma once

namespace kovalo::testing {

// Asks the kernel for an unused port on 127.0.0.1; 0 when that failed. The
// port is free when this returns, not reserved: callers that bind it later
// must cope with losing a race (ReferenceService retries).
int FreeLoopbackPort();

// True when something accepts TCP connections on 127.0.0.1:port.
bool LoopbackPortAccepts(int port);

}  // namespace kovalo::testing
