// The reference exchange service (tests/service, PHP) on a loopback port,
// for tests that talk HTTP to something real.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace kovalo::testing {

enum class ServiceMode {
  Scripted,  // queued answers first; with an empty queue, well-behaved and deterministic
  Demo,      // what a newcomer runs: now and then a booking file in a download answer
};

struct ServiceOptions {
  ServiceMode mode = ServiceMode::Scripted;
  // Empty: KOVALO_CHECK_SUFFIX from the environment, else the build's value.
  std::string check_suffix;
};

struct QueuedAnswerOptions {
  std::chrono::milliseconds delay{0};  // before the answer is sent
  std::optional<int> status;           // HTTP status other than 200
  // Announce more bytes than are sent, so the connection ends without a
  // complete answer (the client sees no answer).
  bool cut_off = false;
};

// One request as the service saw it.
struct RecordedRequest {
  std::string raw;  // the body as received (for hilfe: the query text)
  // The fields as PHP's own parser read them, in order; nested names come
  // back as "a[b]".
  std::vector<std::pair<std::string, std::string>> fields;
  std::string method;
  std::string content_type;

  // The first field of that exact name.
  std::optional<std::string> Field(const std::string& name) const;
  std::map<std::string, std::string> FieldMap() const;
};

class ReferenceService {
 public:
  // Starts the service at once; check Running().
  explicit ReferenceService(ServiceOptions options = {});
  ~ReferenceService();
  ReferenceService(const ReferenceService&) = delete;
  ReferenceService& operator=(const ReferenceService&) = delete;

  // Starts the server again after Stop(), on the same port with the same
  // state folder (queued answers and recorded requests survive). True when it
  // accepts connections.
  bool Start();
  // The server goes away; connections are refused until Start().
  void Stop();
  bool Running();

  int Port() const { return port_; }
  std::string BaseUrl() const;                         // "http://127.0.0.1:PORT"
  std::string Url(const std::string& endpoint) const;  // BaseUrl() + "/" + endpoint + ".php"
  const std::string& StateFolder() const { return state_.Path(); }
  const std::string& CheckSuffix() const { return suffix_; }

  // The check value the service expects for a customer key.
  std::string CheckValueFor(const std::string& key) const;

  // Queues the next answer of an endpoint ("key20", "ext20"); answers are
  // sent oldest first, each once, the body byte for byte.
  bool QueueAnswer(const std::string& endpoint, const std::string& body,
                   const QueuedAnswerOptions& options = {});
  // Answers still waiting in the queue of an endpoint.
  int QueuedAnswers(const std::string& endpoint) const;

  // Every request an endpoint ("key20", "ext20", "hilfe") received, oldest
  // first.
  std::vector<RecordedRequest> Requests(const std::string& endpoint) const;

  // What the PHP server printed (access lines, PHP warnings): for failure
  // messages.
  std::string ServerLog() const;

 private:
  bool Launch();

  ServiceOptions options_;
  std::string suffix_;
  TempFolder state_{"kovalo-service"};
  int port_ = 0;
  int queued_ = 0;
  ChildProcess server_;
};

// tests/service in the source tree.
std::string ServiceScriptFolder();

// The standard CRC-32 of all bytes, read as a signed 32-bit number.
std::int32_t SignedCrc32(const std::string& bytes);

// Form field decoding as PHP's urldecode does it ("+" is a blank, "%XY" a
// byte, a malformed "%" stays as it is).
std::string UrlDecode(const std::string& text);

}  // namespace kovalo::testing
