// The single-instance lock: a file created and held open exclusively for the
// whole run (FCreate on the lock file).
#pragma once

#include <memory>
#include <string>

namespace platform {

class InstanceLock {
 public:
  // Creates (or truncates) the lock file and holds it. Nothing when another
  // running process holds it. A file left behind by a process that ended
  // without releasing it does not block.
  static std::unique_ptr<InstanceLock> Acquire(const std::string& path);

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
