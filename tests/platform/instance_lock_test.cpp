/*
 * Checks that only one process at a time holds the lock on a given path. A forked Holder plays the
 * other agent, because the rule is about processes, and the test then tries to take, release or
 * lose the lock beside it. The existence of the file means nothing by itself: one left by a killed
 * process is taken over, and one that now belongs to somebody else is not erased. Take also
 * reports why it was refused, while Acquire gives just the lock or null.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "tests/platform/local_fixtures.h"

namespace fs = std::filesystem;
using platform::InstanceLock;
using platform_test::TempDir;

namespace {

// Another process that takes the lock, says so through a pipe and holds it
// until it is killed.
class Holder {
 public:
  // Returns only after the child has answered, so the caller can rely on the lock being held or
  // refused. The parent closes its write end before it reads; if the child died without answering,
  // read would then return 0 instead of waiting forever, and got_lock would be false.
  explicit Holder(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      auto lock = InstanceLock::Acquire(path);
      char answer = lock ? 'y' : 'n';
      (void)!::write(fds[1], &answer, 1);
      // A refused child waits here too, so Kill works the same way in both cases.
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char answer = 0;
    got_lock_ = ::read(fds[0], &answer, 1) == 1 && answer == 'y';
    ::close(fds[0]);
  }
  ~Holder() { Kill(); }
  // A copy would kill and wait for the same process a second time.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool got_lock() const { return got_lock_; }
  // May be called more than once; the destructor calls it again after a test did. Waiting for the
  // child matters: once it is reaped, its descriptors are closed and its lock is gone. The check
  // also keeps -1 away from kill, which would take it as every process it may signal.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool got_lock_ = false;
};

TEST(InstanceLock, SecondProcessIsRefusedWhileTheFirstHoldsIt) {
  TempDir dir;
  const std::string path = dir / "kovalo.blk";
  Holder first(path);
  ASSERT_TRUE(first.got_lock());

  EXPECT_EQ(InstanceLock::Acquire(path), nullptr);
  EXPECT_TRUE(fs::exists(path)) << "a refused start must leave the holder's file alone";
  Holder second(path);
  EXPECT_FALSE(second.got_lock());
  EXPECT_TRUE(fs::exists(path));
}

TEST(InstanceLock, FileLeftByAKilledHolderDoesNotBlock) {
  TempDir dir;
  const std::string path = dir / "kovalo.blk";
  Holder first(path);
  ASSERT_TRUE(first.got_lock());
  first.Kill();
  ASSERT_TRUE(fs::exists(path)) << "SIGKILL leaves the file behind";

  // Gives the leftover a size above zero, so that the later size of 0 proves the file was emptied
  // or made anew.
  std::ofstream(path) << "stale content";
  auto lock = InstanceLock::Acquire(path);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(fs::file_size(path), 0u) << "the lock file is created anew, empty";
}

TEST(InstanceLock, ReleaseErasesTheFileAndFreesTheLock) {
  TempDir dir;
  const std::string path = dir / "kovalo.blk";
  auto lock = InstanceLock::Acquire(path);
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  {
    // The inner block ends this process before the release, so that only `lock` is left to be
    // given up.
    Holder other(path);
    EXPECT_FALSE(other.got_lock());
  }
  lock.reset();
  EXPECT_FALSE(fs::exists(path));

  Holder next(path);
  EXPECT_TRUE(next.got_lock());
}

// Release must look at the file itself and not just at the path, since the same path may by now
// name another agent's file.
TEST(InstanceLock, ReleaseDoesNotEraseAFileItNoLongerHolds) {
  TempDir dir;
  const std::string path = dir / "kovalo.blk";
  auto lock = InstanceLock::Acquire(path);
  ASSERT_NE(lock, nullptr);
  // Somebody removed our file and another agent made its own in its place.
  fs::remove(path);
  Holder other(path);
  ASSERT_TRUE(other.got_lock());
  lock.reset();
  EXPECT_TRUE(fs::exists(path)) << "the other holder's file was erased";
}

TEST(InstanceLock, HandleIsNotInheritedByStartedPrograms) {
  TempDir dir;
  const std::string path = dir / "kovalo.blk";
  auto lock = InstanceLock::Acquire(path);
  ASSERT_NE(lock, nullptr);
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = fs::read_symlink(entry.path(), ec);
    // Entries of /proc/self/fd are links to the open files. One that cannot be read is skipped,
    // and the count below makes sure that the lock's own descriptor was really found.
    if (ec || target != fs::path(path)) continue;
    ++found;
    int fd = std::stoi(entry.path().filename().string());
    // Without FD_CLOEXEC a started program would keep the lock file open after the agent has
    // ended.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }
  EXPECT_EQ(found, 1);
}

TEST(InstanceLock, UnusableFolderGivesNoLock) {
  TempDir dir;
  EXPECT_EQ(InstanceLock::Acquire(dir / "missing/kovalo.blk"), nullptr);
  EXPECT_EQ(InstanceLock::Acquire(dir / std::string("a\0b", 3)), nullptr);
  EXPECT_FALSE(fs::exists(dir / "a"));
}

// Only a lock that another process holds means "already running"; every
// other failure carries the system's words for it and leaves the path alone.
TEST(InstanceLock, OnlyAnotherHolderCountsAsRunningAnyOtherFailureSaysWhy) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  fs::create_directory(dir / "folder/kovalo.blk");
  fs::create_directory(dir / "readonly");
  std::ofstream(dir / "readonly/kovalo.blk") << "left behind";
  fs::permissions(dir / "readonly/kovalo.blk",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char* what;
    std::string path;
    // The errno value whose system message is expected as the reason.
    int error;
  };
  std::vector<Case> cases = {
      {"a folder in the file's place", dir / "folder/kovalo.blk", EISDIR},
      {"a missing folder", dir / "missing/kovalo.blk", ENOENT},
      {"a zero byte in the path", dir / std::string("a\0b", 3), EINVAL},
  };
  // Root writes a read-only file all the same.
  if (::geteuid() != 0)
    cases.push_back({"a read-only leftover", dir / "readonly/kovalo.blk", EACCES});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto attempt = InstanceLock::Take(c.path);
    EXPECT_EQ(attempt.lock, nullptr);
    EXPECT_FALSE(attempt.refusal.held_elsewhere);
    EXPECT_EQ(attempt.refusal.reason, std::generic_category().message(c.error));
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder/kovalo.blk"));
  // "left behind" has 11 bytes, so the file was neither emptied nor replaced.
  EXPECT_EQ(fs::file_size(dir / "readonly/kovalo.blk"), 11u);

  const std::string path = dir / "kovalo.blk";
  Holder running(path);
  ASSERT_TRUE(running.got_lock());
  const auto attempt = InstanceLock::Take(path);
  EXPECT_EQ(attempt.lock, nullptr);
  EXPECT_TRUE(attempt.refusal.held_elsewhere);
  // With a real holder the flag says it all, and the reason stays empty.
  EXPECT_EQ(attempt.refusal.reason, "");
}

TEST(InstanceLock, PathsAreLocalNames) {
  TempDir dir;
  fs::create_directory(dir / "\xE6\x9D\x8E\xE9\x9B\xB7");
  auto lock = InstanceLock::Acquire(dir / "\xE6\x9D\x8E\xE9\x9B\xB7/kovalo.blk");
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(fs::exists(dir / "\xE6\x9D\x8E\xE9\x9B\xB7/kovalo.blk"));
}

}  // namespace
