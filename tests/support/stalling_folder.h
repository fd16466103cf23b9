// A folder that stops answering on demand, mounted over a path for a test:
// a FUSE file system (tests/support/stalling_folder.py) that passes every
// call on to a backing folder until Stall(), and holds every call from then
// on until Release(), as a share whose server went away.
#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace kovalo::testing {

class StallingFolder {
 public:
  // Mounts over `mountpoint` (an empty folder), its files kept in a folder
  // of its own. Refusal() tells why when it could not.
  explicit StallingFolder(const std::string& mountpoint);
  // Releases every held call and unmounts (lazily: a caller still inside
  // lets go of nothing), also after a failed test.
  ~StallingFolder();
  StallingFolder(const StallingFolder&) = delete;
  StallingFolder& operator=(const StallingFolder&) = delete;

  // Empty once mounted; otherwise why not, for a skip.
  const std::string& Refusal() const { return refusal_; }

  // Every later call on the folder waits until Release(). Nothing in the
  // test may touch the folder meanwhile: it would wait as well.
  void Stall();
  void Release();
  // Whether a call is being held right now.
  bool Holding() const;
  // Which call it holds first, and for which thread (for failure messages).
  std::string HeldCall() const;

  // The folder behind the mount, readable while it stalls.
  std::string Backing() const { return backing_.Path(); }

 private:
  void Unmount();
  std::string mountpoint_;
  std::string refusal_;
  TempFolder backing_{"kovalo-stall-files"};
  TempFolder control_{"kovalo-stall-control"};
  ChildProcess daemon_;
  bool mounted_ = false;
};

}  // namespace kovalo::testing
