#include "tests/support/xvfb.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace kovalo::testing {
namespace {

constexpr int kFirstDisplay = 50;
constexpr int kLastDisplay = 400;
constexpr auto kStartLimit = std::chrono::seconds(15);

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::string SocketPath(int number) {
  return "/tmp/.X11-unix/X" + std::to_string(number);
}

// Leaves the display numbers of running servers (and stale leftovers) alone.
bool LooksFree(int number) {
  return !Exists("/tmp/.X" + std::to_string(number) + "-lock") && !Exists(SocketPath(number));
}

bool Accepts(int number) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = SocketPath(number);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

Xvfb::Xvfb() {
  // Start at a number that depends on the process id, so that tests run in
  // parallel rarely race for the same display.
  const int span = kLastDisplay - kFirstDisplay;
  const int offset = static_cast<int>(::getpid() % span);
  for (int i = 0; i < span; ++i) {
    const int number = kFirstDisplay + (offset + i) % span;
    if (LooksFree(number) && Launch(number)) return;
  }
}

Xvfb::~Xvfb() {
  server_.Stop(std::chrono::seconds(5));
}

bool Xvfb::Launch(int number) {
  ChildLaunch launch;
  launch.program = "Xvfb";
  // -noreset: by default the server resets when its last client leaves, and
  // refuses a client that connects during the reset. A test that polls with
  // short-lived tools (xdotool, import) while the program under test
  // starts would now and then see that program fail to open its display.
  launch.args = {
      ":" + std::to_string(number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"};
  if (!server_.Start(launch)) return false;
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (!server_.Running()) return false;  // somebody else got that number
    if (Accepts(number)) {
      number_ = number;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  server_.Stop();
  return false;
}

bool Xvfb::Running() {
  return number_ >= 0 && server_.Running();
}

std::string Xvfb::Display() const {
  return number_ < 0 ? std::string() : ":" + std::to_string(number_);
}

bool Xvfb::Screenshot(const std::string& png_path) const {
  if (number_ < 0) return false;
  ::unlink(png_path.c_str());
  ChildProcess import;
  ChildLaunch launch;
  launch.program = "/usr/bin/import";
  launch.args = {"-display", Display(), "-window", "root", png_path};
  if (!import.Start(launch)) return false;
  auto status = import.Wait(std::chrono::seconds(30));
  return status && *status == 0 && Exists(png_path);
}

}  // namespace kovalo::testing
