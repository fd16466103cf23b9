#include "agent/exchange/inbox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "agent/state/state.h"
#include "platform/files.h"

namespace kovalo {

namespace {

constexpr const char* kEntryPrefix = "antwort-";
constexpr const char* kEntrySuffix = ".txt";
constexpr const char* kProgressSuffix = ".stand";

std::string ProgressPath(const std::string& entry) {
  return entry + kProgressSuffix;
}

// Sortable by age: the wall clock in microseconds, then a counter for two
// answers within one microsecond.
std::string NewEntryName() {
  static std::atomic<unsigned> counter{0};
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  char name[64];
  std::snprintf(name, sizeof name, "%s%020lld-%04u%s", kEntryPrefix, static_cast<long long>(us),
                counter.fetch_add(1) % 10000, kEntrySuffix);
  return name;
}

bool IsEntryName(const std::string& name) {
  return name.starts_with(kEntryPrefix) && name.ends_with(kEntrySuffix);
}

}  // namespace

std::string InboxFolder() {
  return FILEPATH + kInboxFolderName + platform::FolderSeparator();
}

std::optional<std::string> AddToInbox(const std::string& body) {
  const std::string folder = InboxFolder();
  if (!platform::CreateFolders(folder)) return std::nullopt;
  const std::string entry = folder + NewEntryName();
  // Bookings hold guests' names: the owner's only, like the settings.
  if (!platform::ReplaceFileWhole(entry, body, platform::FileAccess::Private)) return std::nullopt;
  return entry;
}

std::vector<std::string> InboxEntries() {
  std::vector<std::string> names;
  for (std::string& name : platform::ListFolder(InboxFolder()))
    if (IsEntryName(name)) names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = InboxFolder() + name;
  return names;
}

std::set<std::size_t> InboxProgress(const std::string& entry) {
  std::set<std::size_t> done;
  std::string text;
  if (!platform::ReadWholeFile(ProgressPath(entry), text)) return done;
  std::size_t value = 0;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::size_t>(c - '0');
      digits = true;
    } else {
      if (digits) done.insert(value);
      value = 0;
      digits = false;
    }
  }
  // Written whole or not at all: a last number without its line end is
  // still a number.
  if (digits) done.insert(value);
  return done;
}

bool RecordInboxProgress(const std::string& entry, const std::set<std::size_t>& done) {
  std::string text;
  for (std::size_t i : done) text += std::to_string(i) + "\r\n";
  return platform::ReplaceFileWhole(ProgressPath(entry), text, platform::FileAccess::Private);
}

void RemoveInboxEntry(const std::string& entry) {
  // The entry first: a progress record without its entry means nothing and
  // goes at the next look; the other way round, a crash would replay the
  // whole answer.
  platform::EraseFile(entry);
  platform::EraseFile(ProgressPath(entry));
}

}  // namespace kovalo
