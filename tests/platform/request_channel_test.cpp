// The channel through which a second start reaches the running agent of the
// same data folder.
#include "platform/request_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

using namespace std::chrono_literals;

namespace {

struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> requests;

  void Add(const std::string& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    changed.notify_all();
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return requests.size() >= count; });
  }
};

TEST(RequestChannel, NobodyListeningIsToldAtOnce) {
  kovalo::testing::TempFolder data;
  EXPECT_FALSE(platform::SendRequest(data.Path() + "/", "einstellungen"));
}

// Folders whose socket path fits and one too deep for a socket address (108
// bytes), and one where a crashed agent left its socket file behind.
TEST(RequestChannel, ReachesTheListenerOfTheSameFolderOnly) {
  struct Case {
    const char* what;
    std::string subfolder;
    bool leftover;
  };
  const Case cases[] = {
      {"short path", "kurz", false},
      {"path longer than a socket address", std::string(120, 'x') + "/" + std::string(40, 'y'),
       false},
      {"socket file of a crashed agent", "alt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kovalo::testing::TempFolder root;
    const std::string folder = root.File(c.subfolder) + "/";
    const std::string other = root.File("andere") + "/";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(other);
    if (c.leftover) {
      // Bound, then closed: the file stays and nobody listens, as after a crash.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::string path = folder + "kovalo.sock";
      ASSERT_LT(path.size(), sizeof addr.sun_path);
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
      ::close(fd);
      ASSERT_TRUE(std::filesystem::exists(path));
      EXPECT_FALSE(platform::SendRequest(folder, "einstellungen")) << "nobody behind the file";
    }
    Heard heard;
    ASSERT_TRUE(platform::ListenForRequests(folder, [&](const std::string& r) { heard.Add(r); }));
    EXPECT_TRUE(platform::SendRequest(folder, "einstellungen"));
    EXPECT_TRUE(platform::SendRequest(folder, "einstellungen"));
    ASSERT_TRUE(heard.WaitFor(2));
    EXPECT_EQ(heard.requests, (std::vector<std::string>{"einstellungen", "einstellungen"}));
    if (!c.leftover) {
      EXPECT_FALSE(platform::SendRequest(other, "einstellungen")) << "another folder's agent";
    }
  }
}

}  // namespace
