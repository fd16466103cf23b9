// flock() locks belong to the open file, so the kernel drops them with the
// process: a lock file left by a process that died never blocks.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform {

struct InstanceLock::Held {
  posix::UniqueFd fd;
  std::string system_path;
};

namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

LockAttempt Refused(int error) {
  LockAttempt attempt;
  attempt.refusal.held_elsewhere = error == EWOULDBLOCK;
  if (!attempt.refusal.held_elsewhere)
    attempt.refusal.reason = std::generic_category().message(error);
  return attempt;
}

}  // namespace

LockAttempt InstanceLock::Take(const std::string& path) {
  auto sys = posix::SystemPath(path);
  if (!sys) return Refused(EINVAL);
  // A holder that ends between our open() and flock() erases the file it held;
  // we then hold a lock on a file nobody else can find, so start over.
  for (int attempt = 0; attempt < 50; ++attempt) {
    posix::UniqueFd fd(posix::RetryOnEintr(
        [&] { return ::open(sys->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }));
    if (!fd.valid()) return Refused(errno);
    if (posix::RetryOnEintr([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0)
      return Refused(errno);
    if (!SameFile(fd.get(), *sys)) continue;
    if (::ftruncate(fd.get(), 0) != 0) return Refused(errno);
    auto held = std::make_unique<Held>();
    held->fd = std::move(fd);
    held->system_path = *sys;
    return {std::unique_ptr<InstanceLock>(new InstanceLock(std::move(held))), {}};
  }
  // Holders kept coming and going all that time: others are running.
  return Refused(EWOULDBLOCK);
}

InstanceLock::InstanceLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

InstanceLock::~InstanceLock() {
  if (SameFile(held_->fd.get(), held_->system_path)) ::unlink(held_->system_path.c_str());
}

}  // namespace platform
