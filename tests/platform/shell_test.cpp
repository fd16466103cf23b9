#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/platform/local_fixtures.h"

using namespace std::chrono_literals;
using platform_test::TempDir;

namespace {

// Puts a stand-in "xdg-open" first on PATH that records what it was given.
class FakeOpener {
 public:
  explicit FakeOpener(const std::string& body) {
    const std::string script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", (dir_.path() + ":" + old_path_).c_str(), 1);
  }
  ~FakeOpener() { ::setenv("PATH", old_path_.c_str(), 1); }
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  std::string Record(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string Dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string old_path_;
};

// True while a child of this process has ended but has not been collected.
bool ZombieChildPresent() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

TEST(OpenWithDesktop, PassesTheTargetAsOneArgumentWithoutAShell) {
  FakeOpener opener(
      R"(printf '%s|' "$#" > "$(dirname "$0")/args"; printf '%s' "$1" >> "$(dirname "$0")/args")"
      "\n"
      R"(cat > "$(dirname "$0")/stdin")");
  const std::string targets[] = {
      "https://127.0.0.1:8420/hilfe.php?t=a&b=c d",
      "/tmp/with space; touch hacked $(touch hacked2) `touch hacked3`",
      "-n",
  };
  for (const auto& target : targets) {
    platform::OpenWithDesktop(target);
    EXPECT_EQ(opener.Record("args"), "1|" + target);
    EXPECT_EQ(opener.Record("stdin"), "") << "stdin comes from /dev/null";
  }
  EXPECT_FALSE(std::filesystem::exists("hacked"));
  EXPECT_FALSE(std::filesystem::exists("hacked2"));
  EXPECT_FALSE(std::filesystem::exists(opener.Dir() + "/hacked3"));
  EXPECT_FALSE(ZombieChildPresent());
}

TEST(OpenWithDesktop, HandsALocalNameOverUnchanged) {
  FakeOpener opener(R"(printf '%s' "$1" > "$(dirname "$0")/args")");
  platform::OpenWithDesktop("/home/\xD0\xB4\xD0\xBC\xD0\xB8/\xE6\x9D\x8E Downloads");
  EXPECT_EQ(opener.Record("args"), "/home/\xD0\xB4\xD0\xBC\xD0\xB8/\xE6\x9D\x8E Downloads");
}

TEST(OpenWithDesktop, MissingOpenerIsNoError) {
  const char* path = std::getenv("PATH");
  std::string old = path ? path : "";
  TempDir empty;
  ::setenv("PATH", empty.path().c_str(), 1);
  platform::OpenWithDesktop("https://example.invalid/");
  ::setenv("PATH", old.c_str(), 1);
  EXPECT_FALSE(ZombieChildPresent());
}

TEST(OpenWithDesktop, StopsWaitingForAHangingOpenerAndCollectsItLater) {
  FakeOpener opener("sleep 12; touch \"$(dirname \"$0\")/done\"");
  auto start = std::chrono::steady_clock::now();
  platform::OpenWithDesktop("https://example.invalid/");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 9s);
  EXPECT_LT(waited, 11500ms);

  // Once it ends it must be collected without anybody calling again.
  auto deadline = std::chrono::steady_clock::now() + 8s;
  while (!std::filesystem::exists(opener.Dir() + "/done") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(opener.Dir() + "/done"));
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(ZombieChildPresent());
}

}  // namespace
