#include "tests/support/stalling_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/binaries.h"

namespace kovalo::testing {
namespace {

constexpr auto kMountLimit = std::chrono::seconds(20);

std::string ScriptPath() {
  return SourceDir() + "/tests/support/stalling_folder.py";
}

// From the mount table, never from the folder itself: a look at a folder
// that stalls would stall the look.
bool MountedAt(const std::string& mountpoint) {
  std::ifstream mounts("/proc/self/mounts");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string source, target;
    fields >> source >> target;
    if (target == mountpoint) return true;
  }
  return false;
}

bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

}  // namespace

StallingFolder::StallingFolder(const std::string& mountpoint) {
  char* real = realpath(mountpoint.c_str(), nullptr);
  mountpoint_ = real != nullptr ? real : mountpoint;
  std::free(real);
  if (backing_.Path().empty() || control_.Path().empty()) {
    refusal_ = "no temporary folders";
    return;
  }
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    refusal_ = "/dev/fuse cannot be opened here";
    return;
  }
  close(fuse);
  // The system's own interpreter: the FUSE binding is a system package.
  ChildLaunch launch =
      Command("/usr/bin/python3", {"-u", ScriptPath(), Backing(), mountpoint_, control_.Path()});
  launch.stderr_path = control_.File("daemon.err");
  if (!daemon_.Start(launch)) {
    refusal_ = "/usr/bin/python3 cannot be started";
    return;
  }
  const auto end = std::chrono::steady_clock::now() + kMountLimit;
  while (daemon_.Running() && !Exists(control_.File("ready")) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  mounted_ = MountedAt(mountpoint_);
  if (mounted_ && Exists(control_.File("ready"))) return;
  refusal_ = "the FUSE file system could not be mounted over " + mountpoint_ + ": " +
             ReadBytes(control_.File("daemon.err"));
  Unmount();
}

StallingFolder::~StallingFolder() {
  Unmount();
}

void StallingFolder::Stall() {
  WriteBytes(control_.File("STALL"), "");
}

void StallingFolder::Release() {
  unlink(control_.File("STALL").c_str());
}

bool StallingFolder::Holding() const {
  return Exists(control_.File("held"));
}

std::string StallingFolder::HeldCall() const {
  return ReadBytes(control_.File("held"));
}

void StallingFolder::Unmount() {
  Release();
  // Lazily: a process still inside the folder must not keep it mounted, nor
  // hold up the end of the test.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"fusermount3", "-u", "-z", mountpoint_},
        std::vector<std::string>{"fusermount", "-u", "-z", mountpoint_},
        std::vector<std::string>{"umount", "-l", mountpoint_}}) {
    if (!MountedAt(mountpoint_)) break;
    ChildProcess unmount;
    if (unmount.Start(Command(command[0], {command.begin() + 1, command.end()})))
      unmount.Wait(std::chrono::seconds(10));
  }
  mounted_ = false;
  // Unmounted, it ends on its own; killed, it takes the connection down,
  // which fails every call still waiting on it.
  daemon_.Stop(std::chrono::seconds(5));
}

}  // namespace kovalo::testing
