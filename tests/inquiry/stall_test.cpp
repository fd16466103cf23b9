// A service that accepts the inquiry and then stops sending must not hold
// the caller forever: the library's own transfer limits end the call with
// "Keine Verbindung". The library carries its own copy of the platform, so
// only its default limits can be used here; the call ends at its total
// limit of 15 s, before the stall limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "inquiry/kovalo_inquiry.h"

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Accepts connections on a loopback port and answers none of them in full:
// the first hears nothing at all, every later one gets the head of an answer
// and part of its body, then silence. Connections stay open until the
// server goes away.
class StallingServer {
 public:
  StallingServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_.get() < 0 ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~StallingServer() {
    // Wakes the blocked accept(); the held connections close with the object.
    ::shutdown(listener_.get(), SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
  }

  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  int port() const { return port_; }

 private:
  void AcceptLoop() {
    for (int n = 0;; ++n) {
      int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      held_.push_back(std::make_unique<Fd>(fd));
      if (n > 0) {
        static constexpr char kHead[] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\nObjekt "
            "4711";
        (void)!::send(fd, kHead, sizeof kHead - 1, MSG_NOSIGNAL);
      }
    }
  }

  Fd listener_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Fd>> held_;
  std::thread acceptor_;
};

TEST(InquiryStall, StalledServiceEndsWithNoConnection) {
  StallingServer server;
  ASSERT_NE(server.port(), 0);
  // Set before any call runs: the calls read it, and the environment is not
  // safe to change beside them.
  ::setenv("KOVALO_SERVICE_URL", ("http://127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);

  // Both stalls at once, so the test waits for the stall limit only once.
  constexpr int kCalls = 2;
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(std::async(std::launch::async, [i] {
      size_t length = 0;
      const std::string obj = std::to_string(4711 + i);
      char* answer = NACHFRAGE(obj.c_str(), "01.08.2024", "15.08.2024", "stall", &length);
      std::string text = answer == nullptr ? "(null)" : std::string(answer, length);
      kovalo_inquiry_free(answer);
      return text;
    }));
  }

  // A hung call cannot be cancelled; rather than leave ctest waiting, end
  // the program with a clear word. The limits in the library are far below.
  for (auto& call : calls) {
    if (call.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      std::fprintf(stderr, "NACHFRAGE still blocked after two minutes on a stalled service\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
  for (auto& call : calls) EXPECT_EQ(call.get(), "Keine Verbindung");
}

}  // namespace
