// Files and folders. Every path is a local name (UTF-8, see codepage.h); the
// platform hands it to the system without loss. Folders are separated by
// FolderSeparator(); a backend whose own separator is another also takes '/'.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What separates folders in the paths the program builds, and in those it
// writes into config.ini: '/' on Linux, '\\' on Windows. The data folder
// ends with it.
char FolderSeparator();

// File(): true when a regular file of that name exists.
bool FileExists(const std::string& path);

// What identifies one version of a file's content well enough to tell whether
// somebody rewrote it: size and modification time (nanoseconds).
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::string& path);

// FSize(): size in bytes, nothing when the file does not exist.
std::optional<std::uint64_t> FileSize(const std::string& path);

// FErase(): true on success.
bool EraseFile(const std::string& path);

// CreateDir(): creates one folder. True when the folder exists afterwards
// (also when it existed before).
bool CreateFolder(const std::string& path);

// CreateFolder for the folder and every missing folder above it. True when
// the folder exists afterwards.
bool CreateFolders(const std::string& path);

// Whether a folder of that name exists.
bool FolderExists(const std::string& path);

// Bytes the current user may still write on the file system that holds
// `path` (a folder or a file in it; the nearest existing folder above it
// when it is missing); nothing when the system cannot tell.
std::optional<std::uint64_t> FreeSpace(const std::string& path);

// Why the last write of this thread (ReplaceFileWhole, ReplaceFilesWhole)
// failed, as far as the system said.
enum class WriteFailure {
  kNone,
  kNoSpace,        // the disk or the user's quota is full
  kNoPermission,   // not writable for this user (also a read-only medium)
  kFolderMissing,  // the folder is not there
  kHeldOpen,       // another program holds the file (Windows)
  kOther,
};
WriteFailure LastWriteFailure();

// Directory(folder + "*.*", "F"): names of the entries of a folder, without
// "." and "..", in no particular order; empty when it cannot be listed.
std::vector<std::string> ListFolder(const std::string& folder);

// Reads a whole file into `out`. False (and `out` empty) when it cannot be
// opened or read. Opens with read sharing: writers may go on writing.
bool ReadWholeFile(const std::string& path, std::string& out);

enum class FileAccess {
  Shared,   // readable for whoever may read new files of the folder (logs, downloaded files)
  Private,  // the owner's only (files that hold the customer key)
};

// Replaces `path` as a whole: writes a temporary file in the same folder,
// puts it on disk and moves it over `path`. Readers see either the old or the
// new content, never a part; a reader that holds the old file open for a
// moment is waited for. On failure the temporary file is removed, an existing
// file is left untouched, and false is returned.
//
// The temporary file is named ".kovalo-tmp-" and eight letters or digits
// (".kovalo-tmp-3fQx9LbZ"), whatever the target's name, so that it is hidden
// on Linux, recognisable as the agent's own and no longer than any name the
// folder can hold; on Windows it is also marked hidden and temporary while it
// is written. A crash while it is written leaves it behind:
// SweepTemporaryFiles takes it away later.
bool ReplaceFileWhole(const std::string& path, const std::string& content,
                      FileAccess access = FileAccess::Shared);

// ReplaceFileWhole for many files at once {path, content}: all are on disk
// before the first is moved into place (with one flush for all of them where
// the system allows). Whether each worked.
std::vector<bool> ReplaceFilesWhole(const std::vector<std::pair<std::string, std::string>>& files,
                                    FileAccess access = FileAccess::Shared);

// Whether `name` (without a folder) is one of ReplaceFileWhole's temporary
// names.
bool IsTemporaryFileName(std::string_view name);

// Removes from `folder` the temporary files of ReplaceFileWhole that were
// last written more than `age` ago; nothing else, and no younger one, which
// may still be on its way into place. How many were removed.
int SweepTemporaryFiles(const std::string& folder, std::chrono::seconds age);

// Whether the system's file names follow Windows' rules: no < > " | ? * or
// control characters, no device names such as CON or COM1 (with any
// extension), no dot or space at the end, letters compared without case.
bool WindowsNameRules();

// Appends `text` to `path` (made when missing, readable like a log) with one
// write in append mode: a crash loses at most this write and never touches
// what stood before. When the file does not end with `line_end` (a line cut
// short by a crash), `line_end` goes first, in the same write; an empty file
// gets `file_start` first. True when all of it was written and is on disk
// (flushed before the call returns, so that a power cut right after it
// keeps the line).
bool AppendLine(const std::string& path, const std::string& text, const std::string& line_end,
                std::string_view file_start = {});

// Renames `from` to `to` in one step, replacing a file `to`. True on success.
bool MoveFileOver(const std::string& from, const std::string& to);

// Renames `from` to `to` (in the same folder) in one step, unless something
// named `to` exists: then both stay as they are. Unlike MoveFileOver it never
// replaces what another program has put there meanwhile. Where the file
// system cannot refuse to replace in the same step, the test for `to` and the
// rename are as close together as the system allows.
enum class MoveResult {
  kMoved,
  kTargetExists,   // `to` is there; nothing was changed
  kSourceMissing,  // no `from`
  kHeldOpen,       // another program holds `from` open and forbids renaming it (Windows)
  kFailed,         // anything else: no permission, a file system without renames, ...
};
MoveResult MoveFileNoReplace(const std::string& from, const std::string& to);

// What a text file in UTF-8 that the agent begins starts with: the
// byte-order mark on Windows, where older editors take a file without one
// for the ANSI code page; nothing elsewhere.
std::string_view Utf8FileStart();

}  // namespace platform
