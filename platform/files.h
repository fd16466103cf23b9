// Files and folders. Every path is a local name (UTF-8, see codepage.h); the
// platform hands it to the system without loss. Folders are separated by
// FolderSeparator(); a backend whose own separator is another also takes '/'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// Replaces `path` as a whole: writes a temporary file that begins with "." in
// the same folder, puts it on disk and moves it over `path`. Readers see either
// the old or the new content, never a part; a reader that holds the old file
// open for a moment is waited for. On failure the temporary file is removed,
// an existing file is left untouched, and false is returned.
bool ReplaceFileWhole(const std::string& path, const std::string& content,
                      FileAccess access = FileAccess::Shared);

// ReplaceFileWhole for many files at once {path, content}: all are on disk
// before the first is moved into place (with one flush for all of them where
// the system allows). Whether each worked.
std::vector<bool> ReplaceFilesWhole(const std::vector<std::pair<std::string, std::string>>& files,
                                    FileAccess access = FileAccess::Shared);

// Appends `text` to `path` (made when missing, readable like a log) with one
// write in append mode: a crash loses at most this write and never touches
// what stood before. When the file does not end with `line_end` (a line cut
// short by a crash), `line_end` goes first, in the same write. True when all
// of it was written.
bool AppendLine(const std::string& path, const std::string& text, const std::string& line_end);

// Renames `from` to `to` in one step, replacing a file `to`. True on success.
bool MoveFileOver(const std::string& from, const std::string& to);

}  // namespace platform
