// Download folders that have existed. A configured folder that existed and
// is gone (a share that dropped off, a disk not yet mounted) must not be made
// again on the local disk, where the booking would hide under the mount point
// once the share is back; one that never existed is made at first use.
#pragma once

#include <string>

namespace kovalo {

// In the data folder: one folder per line, local names.
inline constexpr const char* kKnownFoldersName = "ordner.txt";

enum class FolderState {
  kReady,        // exists now (made if it never existed)
  kVanished,     // existed once and is gone: files wait until it is back
  kUnavailable,  // could not be made
  kNotFull,      // no full path: never taken against the working folder
};

// Readies `folder` (ends with the separator) for writing.
FolderState PrepareDownloadFolder(const std::string& folder);

// Forgets what was read from the data folder (tests).
void ForgetKnownFolders();

}  // namespace kovalo
