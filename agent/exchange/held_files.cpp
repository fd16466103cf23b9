#include "agent/exchange/held_files.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "agent/exchange/download.h"
#include "agent/exchange/known_folders.h"
#include "agent/exchange/named_text.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/journal.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {

// Held copies already delivered whose removal failed, by path, with the
// version that was delivered: never delivered a second time.
struct Delivered {
  std::mutex mutex;
  std::map<std::string, platform::FileStamp> copies;
};
Delivered& TheDelivered() {
  static Delivered delivered;
  return delivered;
}

// "name (n).ext", as the received names are told apart.
std::string Numbered(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  const std::size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, at) + " (" + std::to_string(n) + ")" + name.substr(at);
}

// Where a held file goes: its own name, unless a newer file has it.
std::string TargetFor(const std::string& downloads, const std::string& name,
                      const platform::FileStamp& held) {
  std::string candidate = name;
  for (int n = 2; n < 10000; ++n) {
    const std::optional<platform::FileStamp> there = platform::StampOf(downloads + candidate);
    if (!there || there->mtime_ns <= held.mtime_ns) return candidate;
    candidate = Numbered(name, n);
  }
  return candidate;
}

}  // namespace

Delivery DeliverHeldFiles(const std::string& downloads, const std::string& holding) {
  Delivery delivery;
  std::vector<std::string> names;
  for (std::string& name : platform::ListFolder(holding)) {
    // The holding folder is the agent's own: any file in it but a temporary
    // file of a write is a received file, whatever its name (its sub-folder
    // keeps answers that broke off, for support).
    if (!platform::IsTemporaryFileName(name) && platform::FileExists(holding + name))
      names.push_back(std::move(name));
  }
  if (names.empty()) return delivery;
  if (PrepareDownloadFolder(downloads) != FolderState::kReady) {
    delivery.left = names.size();
    return delivery;
  }
  Delivered& delivered = TheDelivered();
  for (const std::string& name : names) {
    const std::string path = holding + name;
    const std::optional<platform::FileStamp> stamp = platform::StampOf(path);
    if (!stamp) continue;
    {
      std::lock_guard lock(delivered.mutex);
      const auto it = delivered.copies.find(path);
      if (it != delivered.copies.end() && it->second == *stamp) {
        if (EraseFileWithRetry(path)) delivered.copies.erase(it);
        continue;
      }
    }
    std::string content;
    const std::string target = TargetFor(downloads, name, *stamp);
    if (!platform::ReadWholeFile(path, content) ||
        !platform::ReplaceFileWhole(downloads + target, content)) {
      ++delivery.left;
      continue;
    }
    ++delivery.delivered;
    NamedText line;
    line.Say("zugestellt: ").Name(name).Say(" aus ").Name(holding).Say(" nach ").Name(downloads);
    if (target != name) line.Say(" als ").Name(target);
    if (!EraseFileWithRetry(path)) {
      std::lock_guard lock(delivered.mutex);
      delivered.copies[path] = *stamp;
      line.Say(
          "; die zur\xFC"
          "ckgehaltene Kopie l\xE4sst sich noch nicht l\xF6schen");
    }
    JournalLocal(JournalTopic::kDownload, line.local);
  }
  return delivery;
}

std::size_t HeldFileCount() {
  std::size_t count = 0;
  const std::string holding = HoldingFolder();
  for (const std::string& name : platform::ListFolder(holding))
    if (!platform::IsTemporaryFileName(name) && platform::FileExists(holding + name)) ++count;
  return count;
}

}  // namespace kovalo
