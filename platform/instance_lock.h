// The single-instance lock: a file created and held open exclusively for the
// whole run (FCreate on the lock file).
#pragma once

#include <memory>
#include <string>

namespace platform {

class InstanceLock;

// Why no lock was taken. Only a lock that another running process holds
// means that the agent runs already; anything else (a read-only leftover, no
// permission, a folder in the file's place) is a fault the user must see.
struct LockRefusal {
  bool held_elsewhere = false;
  std::string reason;  // the system's words for any other failure (a local name)
};

// The lock, or why there is none.
struct LockAttempt {
  std::unique_ptr<InstanceLock> lock;
  LockRefusal refusal;  // meaningful only without a lock
};

class InstanceLock {
 public:
  // Creates (or truncates) the lock file and holds it. A file left behind by
  // a process that ended without releasing it does not block.
  static LockAttempt Take(const std::string& path);

  // Take() for callers that only need to know whether they hold the lock.
  static std::unique_ptr<InstanceLock> Acquire(const std::string& path) { return Take(path).lock; }

  // Erases the lock file through the held handle, then lets it go, so that
  // the file of another holder is never erased.
  ~InstanceLock();

  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // The backend's hold on the file.
  struct Held;

 private:
  explicit InstanceLock(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

}  // namespace platform
