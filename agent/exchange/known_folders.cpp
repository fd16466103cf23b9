#include "agent/exchange/known_folders.h"

#include <mutex>
#include <optional>
#include <set>

#include "agent/foundation/text_helpers.h"
#include "agent/state/config_file.h"
#include "agent/state/state.h"
#include "platform/files.h"

namespace kovalo {

namespace {

struct Known {
  std::mutex mutex;
  std::string data_folder;  // whose file `folders` was read from
  std::optional<std::set<std::string>> folders;
};

Known& TheKnown() {
  static Known known;
  return known;
}

std::string FilePath() {
  return FILEPATH + kKnownFoldersName;
}

std::set<std::string>& Loaded(Known& known) {
  if (!known.folders || known.data_folder != FILEPATH) {
    known.folders.emplace();
    known.data_folder = FILEPATH;
    std::string text;
    if (platform::ReadWholeFile(FilePath(), text)) {
      for (std::string& line : SPLIT(text, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) known.folders->insert(std::move(line));
      }
    }
  }
  return *known.folders;
}

void Remember(std::set<std::string>& folders, const std::string& folder) {
  if (!folders.insert(folder).second) return;
  std::string text;
  for (const std::string& f : folders) text += f + "\r\n";
  platform::ReplaceFileWhole(FilePath(), text);
}

}  // namespace

FolderState PrepareDownloadFolder(const std::string& folder) {
  // "Buchungen" would mean wherever the agent was started from.
  if (!IsFullPath(folder, platform::WindowsNameRules())) return FolderState::kNotFull;
  Known& known = TheKnown();
  std::lock_guard lock(known.mutex);
  std::set<std::string>& folders = Loaded(known);
  if (platform::FolderExists(folder)) {
    Remember(folders, folder);
    return FolderState::kReady;
  }
  // The data folder is the agent's own, on the local disk: what is missing
  // there is made again.
  const bool own = !FILEPATH.empty() && folder.starts_with(FILEPATH);
  if (!own && folders.contains(folder)) return FolderState::kVanished;
  if (!platform::CreateFolders(folder)) return FolderState::kUnavailable;
  Remember(folders, folder);
  return FolderState::kReady;
}

void ForgetKnownFolders() {
  Known& known = TheKnown();
  std::lock_guard lock(known.mutex);
  known.folders.reset();
}

}  // namespace kovalo
