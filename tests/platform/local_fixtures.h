// Small fixtures for the platform tests: temporary folders, child processes
// in a process group of their own, free loopback ports, and the PHP server
// that serves fixtures/www.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// POSIX leaves it to the program to declare this variable; Child copies it for the processes it
// starts.
extern char** environ;

namespace platform_test {

inline std::string FixturesDir() {
  // The variable at run time wins over the path compiled in, so the tests can also run against a
  // moved source tree.
  const char* source = std::getenv("KOVALO_SOURCE_DIR");
  return std::string(source ? source : KOVALO_SOURCE_DIR) + "/tests/platform/fixtures";
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X characters, so it needs a string of its own that it
    // may change. path_ is set only if the folder was made.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kovalo-platform-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // The object owns the folder; a copy that went away first would delete it under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A child in a process group of its own, so that its helpers (PHP's workers)
// go with it. Killed and reaped when the object goes away.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
        const std::string& stdout_path = "/dev/null") {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    for (const auto& e : extra_env) env_text.push_back(e);
    // The pointers are collected only when the strings are complete, because a growing vector
    // moves its strings and would leave earlier pointers dangling. Both lists end with a null
    // pointer, as posix_spawnp requires.
    std::vector<char*> env, args;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 means a new group numbered like the child itself, which is why the destructor can
    // signal -pid_. The setting counts only together with the flag below.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Returns an error number instead of setting errno. A failed start leaves -1, so that
    // started() is false and the destructor does nothing.
    if (posix_spawnp(&pid_, args[0], &actions, &attr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  // The minus sign sends the signal to the whole group, but only the direct child is waited for.
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Says that the process was started, not that it is ready to serve; for that see WaitForPort.
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// Binding to port 0 lets the system choose, and getsockname tells which port it was. The socket is
// closed again so that the caller's server can bind to it. Returns 0 on failure.
inline int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

inline bool PortAccepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Tries every 25 ms, so a server that is up early costs little waiting, and gives up after the
// limit. The steady clock is not disturbed when the system time is set.
inline bool WaitForPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (PortAccepts(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// `php -S` on a free loopback port with a few workers, so that a script that
// sleeps does not hold up the others.
class PhpServer {
 public:
  PhpServer()
      : port_(FreeLoopbackPort()),
        child_({"php", "-S", "127.0.0.1:" + std::to_string(port_), "-t", FixturesDir() + "/www"},
               {"PHP_CLI_SERVER_WORKERS=4"}) {
    // A missing php program is noticed at once, without waiting the ten seconds. Tests should ask
    // ready() before they use a URL.
    ready_ = child_.started() && WaitForPort(port_);
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Must stay declared before child_: members are initialized in this order, and the child's
  // command line already contains the port.
  int port_;
  Child child_;
  bool ready_ = false;
};

}  // namespace platform_test
