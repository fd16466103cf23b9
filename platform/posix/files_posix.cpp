/*
 * Answers questions about files and folders, creates and erases them, and reads whole files
 * through POSIX calls. A caller's path first goes through posix::SystemPath, and one that yields
 * no system path is reported like a failed call. The queries on a single file share one stat()
 * helper and a filter for regular files, while both ways of creating folders end in the same last
 * step. No state is kept between calls, so an answer may be outdated as soon as it is returned.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

std::optional<struct stat> StatOf(const std::string& path) {
  auto sys = posix::SystemPath(path);
  struct stat st {};
  if (!sys || ::stat(sys->c_str(), &st) != 0) return std::nullopt;
  return st;
}

// stat() follows symbolic links, so a link to a regular file passes; folders, devices and pipes do
// not.
std::optional<struct stat> RegularFile(const std::string& path) {
  auto st = StatOf(path);
  if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
  return st;
}

}  // namespace

char FolderSeparator() {
  return '/';
}

bool WindowsNameRules() {
  return false;
}

bool FileExists(const std::string& path) {
  return RegularFile(path).has_value();
}

std::optional<FileStamp> StampOf(const std::string& path) {
  auto st = RegularFile(path);
  if (!st) return std::nullopt;
  // Nanoseconds since the epoch in one number: 2 s and 5 ns become 2000000005.
  return FileStamp{
      static_cast<std::uint64_t>(st->st_size),
      static_cast<std::int64_t>(st->st_mtim.tv_sec) * 1'000'000'000 + st->st_mtim.tv_nsec};
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  auto st = RegularFile(path);
  if (!st) return std::nullopt;
  return static_cast<std::uint64_t>(st->st_size);
}

bool EraseFile(const std::string& path) {
  auto sys = posix::SystemPath(path);
  return sys && ::unlink(sys->c_str()) == 0;
}

namespace {

bool MakeFolder(const std::string& sys, mode_t mode) {
  if (::mkdir(sys.c_str(), mode) == 0) return true;
  struct stat st {};
  // A folder that is already there counts as success, a file of that name does not. errno is
  // tested first, before stat() can change it.
  return errno == EEXIST && ::stat(sys.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace posix {

// The search starts at 1 to skip the root's slash: "/a/b/c" makes "/a", then "/a/b", and leaves
// the whole path to MakeFolder.
bool CreateFolderTree(const std::string& system_path, mode_t mode) {
  // A failure above shows in the last step, which alone decides.
  for (std::size_t slash = system_path.find('/', 1); slash != std::string::npos;
       slash = system_path.find('/', slash + 1)) {
    ::mkdir(system_path.substr(0, slash).c_str(), mode);
  }
  return MakeFolder(system_path, mode);
}

}  // namespace posix

bool CreateFolder(const std::string& path) {
  auto sys = posix::SystemPath(path);
  return sys && MakeFolder(*sys, 0777);
}

bool CreateFolders(const std::string& path) {
  auto sys = posix::SystemPath(path);
  return sys && posix::CreateFolderTree(*sys, 0777);
}

bool FolderExists(const std::string& path) {
  auto st = StatOf(path);
  return st && S_ISDIR(st->st_mode);
}

// A path that does not exist yet is answered by its nearest existing parent: "/data/new/x" tries
// "/data/new", then "/data".
std::optional<std::uint64_t> FreeSpace(const std::string& path) {
  auto sys = posix::SystemPath(path);
  if (!sys || sys->empty()) return std::nullopt;
  std::string at = *sys;
  for (;;) {
    struct statvfs vfs {};
    if (::statvfs(at.c_str(), &vfs) == 0) {
      // f_bavail: what an ordinary user may still take, the root reserve left out.
      return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    if ((errno != ENOENT && errno != ENOTDIR) || at == "/") return std::nullopt;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    const std::size_t slash = at.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

// A folder that cannot be opened gives an empty list, just as an empty folder does.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  auto sys = posix::SystemPath(folder);
  if (!sys) return names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(sys->c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  auto sys = posix::SystemPath(path);
  if (!sys) return false;
  posix::UniqueFd fd(
      posix::RetryOnEintr([&] { return ::open(sys->c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd.valid()) return false;
  struct stat st {};
  // The size is a hint only: a writer may still be appending.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    // The extra byte above leaves room for the read that finds the end: 100 bytes get a buffer of
    // 101, which need not grow.
    if (used == out.size()) out.resize(out.empty() ? 65536 : out.size() * 2);
    ssize_t n =
        posix::RetryOnEintr([&] { return ::read(fd.get(), out.data() + used, out.size() - used); });
    if (n < 0) {
      out.clear();
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return true;
}

}  // namespace platform
