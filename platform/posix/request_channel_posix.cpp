// A UNIX socket "kovalo.sock" in the data folder. Its path can exceed the
// socket address's 108 bytes (a deep home folder); then the folder is opened
// and named through /proc/self/fd, which always fits. Only the agent that
// holds the lock binds it, so a socket file left by a crash is replaced.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"
#include "platform/request_channel.h"

namespace platform {
namespace {

constexpr const char* kSocketName = "kovalo.sock";
constexpr std::size_t kLongestRequest = 64;

// The socket's address, with the folder's descriptor it may name; nothing
// when the folder cannot be opened.
struct Address {
  sockaddr_un addr{};
  posix::UniqueFd folder;
};

std::optional<Address> AddressFor(const std::string& data_folder) {
  auto folder = posix::SystemPath(data_folder);
  if (!folder) return std::nullopt;
  Address a;
  a.addr.sun_family = AF_UNIX;
  std::string path = *folder + kSocketName;
  if (path.size() >= sizeof a.addr.sun_path) {
    a.folder.reset(::open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!a.folder.valid()) return std::nullopt;
    path = "/proc/self/fd/" + std::to_string(a.folder.get()) + "/" + kSocketName;
  }
  std::memcpy(a.addr.sun_path, path.c_str(), path.size() + 1);
  return a;
}

void Serve(posix::UniqueFd listener, const std::function<void(const std::string&)>& on_request) {
  for (;;) {
    posix::UniqueFd peer(posix::RetryOnEintr(
        [&] { return ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC); }));
    if (!peer.valid()) continue;
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        cred.uid != ::getuid())
      continue;
    timeval limit{2, 0};  // a client that connects and says nothing
    ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[kLongestRequest];
    while (request.size() < kLongestRequest) {
      const ssize_t n =
          posix::RetryOnEintr([&] { return ::read(peer.get(), buffer, sizeof buffer); });
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
      if (request.find('\n') != std::string::npos) break;
    }
    const std::size_t end = request.find('\n');
    if (end == std::string::npos) continue;
    request.resize(end);
    const char ok = '+';
    [[maybe_unused]] const ssize_t sent = ::write(peer.get(), &ok, 1);
    on_request(request);
  }
}

}  // namespace

bool ListenForRequests(const std::string& data_folder,
                       std::function<void(const std::string&)> on_request) {
  std::optional<Address> a = AddressFor(data_folder);
  if (!a) return false;
  posix::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return false;
  ::unlink(a->addr.sun_path);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&a->addr), sizeof a->addr) != 0)
    return false;
  ::chmod(a->addr.sun_path, 0600);
  if (::listen(listener.get(), 4) != 0) return false;
  std::thread(Serve, std::move(listener), std::move(on_request)).detach();
  return true;
}

bool SendRequest(const std::string& data_folder, const std::string& request) {
  std::optional<Address> a = AddressFor(data_folder);
  if (!a) return false;
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return false;
  if (posix::RetryOnEintr([&] {
        return ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a->addr), sizeof a->addr);
      }) != 0)
    return false;
  const std::string line = request + "\n";
  if (::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    return false;
  timeval limit{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char ok = 0;
  return posix::RetryOnEintr([&] { return ::read(fd.get(), &ok, 1); }) == 1 && ok == '+';
}

}  // namespace platform
