// Appending to a log-like file, and renaming one file to another's name.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform {

bool AppendLine(const std::string& path, const std::string& text, const std::string& line_end,
                std::string_view file_start) {
  auto sys = posix::SystemPath(path);
  if (!sys) return false;
  posix::UniqueFd fd(posix::RetryOnEintr(
      [&] { return ::open(sys->c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666); }));
  if (!fd.valid()) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  std::string out;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) {
    out = file_start;
  } else if (!line_end.empty()) {
    std::string tail(std::min<std::uint64_t>(size, line_end.size()), '\0');
    const off_t at = static_cast<off_t>(size - tail.size());
    const ssize_t got =
        posix::RetryOnEintr([&] { return ::pread(fd.get(), tail.data(), tail.size(), at); });
    if (got != static_cast<ssize_t>(tail.size()) || tail != line_end) out = line_end;
  }
  out += text;
  // One write: O_APPEND puts it at the end as a whole, after whatever
  // another writer appended meanwhile.
  const ssize_t put =
      posix::RetryOnEintr([&] { return ::write(fd.get(), out.data(), out.size()); });
  // Without the flush a power cut could take lines that the journal already
  // showed as written (and a file grown but not yet filled reads as zeros).
  return put == static_cast<ssize_t>(out.size()) &&
         posix::RetryOnEintr([&] { return ::fdatasync(fd.get()); }) == 0;
}

// rename() replaces an existing `to` in one step; across file systems it fails and leaves `from`
// where it was.
bool MoveFileOver(const std::string& from, const std::string& to) {
  auto sys_from = posix::SystemPath(from);
  auto sys_to = posix::SystemPath(to);
  return sys_from && sys_to && ::rename(sys_from->c_str(), sys_to->c_str()) == 0;
}

namespace {

bool Present(const std::string& sys) {
  struct stat st {};
  return ::lstat(sys.c_str(), &st) == 0;
}

MoveResult Missing(const std::string& sys_from) {
  return Present(sys_from) ? MoveResult::kFailed : MoveResult::kSourceMissing;
}

}  // namespace

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to) {
  auto f = posix::SystemPath(from);
  auto t = posix::SystemPath(to);
  if (!f || !t) return MoveResult::kFailed;
  if (::renameat2(AT_FDCWD, f->c_str(), AT_FDCWD, t->c_str(), RENAME_NOREPLACE) == 0)
    return MoveResult::kMoved;
  if (errno == EEXIST) return MoveResult::kTargetExists;
  if (errno == ENOENT) return Missing(*f);
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
    return MoveResult::kFailed;
  // A file system that cannot refuse in the rename itself (some network
  // ones): a second name refuses an existing one in one step as well.
  if (::link(f->c_str(), t->c_str()) == 0) {
    if (::unlink(f->c_str()) == 0) return MoveResult::kMoved;
    ::unlink(t->c_str());
    return MoveResult::kFailed;
  }
  if (errno == EEXIST) return MoveResult::kTargetExists;
  if (errno == ENOENT) return Missing(*f);
  // Neither (FAT, some shares): test and rename as close together as it gets.
  if (Present(*t)) return MoveResult::kTargetExists;
  if (::rename(f->c_str(), t->c_str()) == 0) return MoveResult::kMoved;
  return errno == ENOENT ? Missing(*f) : MoveResult::kFailed;
}

std::string_view Utf8FileStart() {
  return {};
}

}  // namespace platform
