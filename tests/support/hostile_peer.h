// A loopback HTTP peer that misbehaves on purpose (tests/support/
// hostile_peer.py): an answer body without end, one that drips a byte now
// and then, or one of an exact size (or shorter than it announces), picked by
// the request's path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace kovalo::testing {

class HostilePeer {
 public:
  // Starts the peer at once; check Running(). Requests to any path the peer
  // does not know (such as the agent's "/key20.php") are answered as
  // `default_path` would be, e.g. "/drip?piece=1&every_ms=3000"; several
  // paths joined by "|" take turns.
  explicit HostilePeer(const std::string& default_path = "/endless");
  ~HostilePeer();
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  bool Running();
  std::string BaseUrl() const;                     // "http://127.0.0.1:PORT"
  std::string Url(const std::string& path) const;  // BaseUrl() + path

  // Requests whose answer has begun, and answers that are over (the client
  // went away or everything was sent).
  int Begun() const;
  int Ended() const;
  // Body bytes written for the answer that ended last; nothing before one has.
  std::optional<std::uint64_t> LastSent() const;
  // Body bytes a dripping answer has written so far (0 before its first).
  // "/drip?answer=1&bytes=N..." drips a download answer handing out one
  // booking, "langsam.txt", whose content is "z"s up to N bytes in all.
  std::uint64_t DrippedSoFar() const;

 private:
  std::string Log() const;

  TempFolder folder_{"kovalo-peer"};
  int port_ = 0;
  ChildProcess server_;
};

}  // namespace kovalo::testing
