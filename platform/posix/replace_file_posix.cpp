// Whole-file replacement through a hidden temporary file in the same folder,
// so that readers (and a crash) see either the old or the new content.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/common/temporary_files.h"
#include "platform/common/write_failure.h"
#include "platform/files.h"
#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

WriteFailure FailureOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return WriteFailure::kNoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return WriteFailure::kNoPermission;
    case ENOENT:
    case ENOTDIR:
      return WriteFailure::kFolderMissing;
    default:
      return WriteFailure::kOther;
  }
}

// Keeps errno's cause before the clean-up calls overwrite it.
void RecordErrno() {
  common::RecordWriteFailure(FailureOf(errno));
}

bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // Large writes in pieces, so that one call never asks for gigabytes.
    std::size_t piece = left < (std::size_t{1} << 24) ? left : (std::size_t{1} << 24);
    ssize_t n = posix::RetryOnEintr([&] { return ::write(fd, p, piece); });
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  posix::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// A file written under its temporary name, not yet in place.
struct Pending {
  std::string temp;
  std::string target;
  std::string folder;
};

// Writes `content` under a hidden temporary name beside `path` (ANSI, or
// the system's own bytes when already converted); with `sync` it is on disk
// when this returns.
std::optional<Pending> WriteTemporary(const std::optional<std::string>& sys,
                                      const std::string& content, FileAccess access, bool sync) {
  if (!sys || sys->empty()) return std::nullopt;
  std::size_t slash = sys->rfind('/');
  std::string folder = slash == std::string::npos ? "." : sys->substr(0, slash == 0 ? 1 : slash);
  std::string name = slash == std::string::npos ? *sys : sys->substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::string prefix = slash == std::string::npos ? std::string() : sys->substr(0, slash + 1);

  // Created with the final mode right away, so the umask applies as for any
  // other new file and the content is never readable beyond its access.
  const mode_t mode = access == FileAccess::Private ? 0600 : 0666;
  std::string temp;
  posix::UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
    temp = prefix + common::NewTemporaryFileName();
    fd.reset(posix::RetryOnEintr(
        [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); }));
    if (!fd.valid() && errno != EEXIST) {
      RecordErrno();
      return std::nullopt;
    }
  }
  if (!fd.valid()) {
    common::RecordWriteFailure(WriteFailure::kOther);
    return std::nullopt;
  }

  // A Private file must not keep wider bits from a default ACL or the like.
  bool ok = WriteAll(fd.get(), content) && (!sync || ::fsync(fd.get()) == 0) &&
            (access == FileAccess::Shared || ::fchmod(fd.get(), 0600) == 0);
  if (ok) ok = ::close(fd.release()) == 0;
  if (!ok) {
    RecordErrno();
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return Pending{temp, *sys, folder};
}

bool Publish(const Pending& pending) {
  if (::rename(pending.temp.c_str(), pending.target.c_str()) == 0) return true;
  RecordErrno();
  ::unlink(pending.temp.c_str());
  return false;
}

}  // namespace

namespace posix {

bool ReplaceSystemFile(const std::string& system_path, const std::string& content,
                       FileAccess access) {
  common::RecordWriteFailure(WriteFailure::kNone);
  if (system_path.find('\0') != std::string::npos) return false;
  std::optional<Pending> pending = WriteTemporary(system_path, content, access, true);
  if (!pending || !Publish(*pending)) return false;
  SyncFolder(pending->folder);
  return true;
}

}  // namespace posix

bool ReplaceFileWhole(const std::string& path, const std::string& content, FileAccess access) {
  common::RecordWriteFailure(WriteFailure::kNone);
  auto sys = posix::SystemPath(path);
  return sys && posix::ReplaceSystemFile(*sys, content, access);
}

std::vector<bool> ReplaceFilesWhole(const std::vector<std::pair<std::string, std::string>>& files,
                                    FileAccess access) {
  common::RecordWriteFailure(WriteFailure::kNone);
  std::vector<std::optional<Pending>> pending;
  pending.reserve(files.size());
  std::set<std::string> folders;
  for (const auto& [path, content] : files) {
    pending.push_back(WriteTemporary(posix::SystemPath(path), content, access, false));
    if (pending.back()) folders.insert(pending.back()->folder);
  }
  // One flush of each file system instead of one per file: thousands of
  // small files in one answer would otherwise take seconds. A flush that
  // fails may have lost what was written: nothing of that folder goes into
  // place, so that the caller keeps its copy rather than trusting the disk.
  for (const std::string& folder : folders) {
    posix::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || ::syncfs(dir.get()) == 0) continue;
    RecordErrno();
    for (std::optional<Pending>& p : pending) {
      if (!p || p->folder != folder) continue;
      ::unlink(p->temp.c_str());
      p.reset();
    }
  }
  std::vector<bool> done;
  done.reserve(files.size());
  for (const auto& p : pending) done.push_back(p && Publish(*p));
  for (const std::string& folder : folders) SyncFolder(folder);
  return done;
}

}  // namespace platform
