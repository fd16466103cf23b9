#include "tests/support/hostile_peer.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/binaries.h"
#include "tests/support/free_port.h"

namespace kovalo::testing {
namespace {

constexpr int kLaunchAttempts = 5;
constexpr auto kStartLimit = std::chrono::seconds(10);

std::string ScriptPath() {
  return SourceDir() + "/tests/support/hostile_peer.py";
}

}  // namespace

HostilePeer::HostilePeer(const std::string& default_path) {
  if (folder_.Path().empty()) return;
  // A free port may be taken by someone else before the peer binds it.
  for (int attempt = 0; attempt < kLaunchAttempts && !server_.Running(); ++attempt) {
    port_ = FreeLoopbackPort();
    // Finding no port also uses up one of the attempts.
    if (port_ == 0) continue;
    // With -u Python does not buffer its output, so log lines can be read while the peer is still
    // running.
    ChildLaunch launch =
        Command("python3", {"-u", ScriptPath(), std::to_string(port_), default_path});
    launch.stdout_path = folder_.File("peer.log");
    launch.stderr_path = folder_.File("peer.err");
    if (!server_.Start(launch)) continue;
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (server_.Running() && !LoopbackPortAccepts(port_) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wait also ends when the child exits or the time is up, so both conditions are tested
    // again.
    if (server_.Running() && LoopbackPortAccepts(port_)) return;
    server_.Stop();
  }
}

HostilePeer::~HostilePeer() {
  server_.Stop(std::chrono::seconds(2));
}

bool HostilePeer::Running() {
  return server_.Running();
}

std::string HostilePeer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::string HostilePeer::Url(const std::string& path) const {
  return BaseUrl() + path;
}

std::string HostilePeer::Log() const {
  return ReadBytes(folder_.File("peer.log"));
}

int HostilePeer::Begun() const {
  std::istringstream lines(Log());
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.rfind("begin ", 0) == 0;
  return n;
}

int HostilePeer::Ended() const {
  std::istringstream lines(Log());
  int n = 0;
  for (std::string line; std::getline(lines, line);) n += line.rfind("end ", 0) == 0;
  return n;
}

std::optional<std::uint64_t> HostilePeer::LastSent() const {
  std::istringstream lines(Log());
  std::optional<std::uint64_t> sent;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("end ", 0) != 0) continue;
    // The count follows the last blank: a line ending in " 4096" gives 4096. Later "end " lines
    // overwrite earlier ones.
    sent = std::strtoull(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 10);
  }
  return sent;
}

std::uint64_t HostilePeer::DrippedSoFar() const {
  std::istringstream lines(Log());
  std::uint64_t sent = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sent ", 0) == 0) sent = std::strtoull(line.substr(5).c_str(), nullptr, 10);
  }
  return sent;
}

}  // namespace kovalo::testing
