// A loopback port that takes connections into its queue and never says a
// word: a TLS handshake there never ends, so a transfer meets its connect
// limit.
#pragma once

namespace kovalo::testing {

class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }  // 0 when no port could be had

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace kovalo::testing
