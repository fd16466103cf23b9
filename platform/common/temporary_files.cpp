/*
 * Makes random names for temporary files and sweeps away old files that bear such names. Maker and
 * recogniser share one prefix, length and alphabet, which must change together. Files left under
 * an earlier pattern would no longer be swept.
 */
#include "platform/common/temporary_files.h"

#include <chrono>
#include <random>
#include <string_view>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = ".kovalo-tmp-";
constexpr std::size_t kRandomLetters = 8;
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

namespace common {

std::string NewTemporaryFileName() {
  // One generator per thread, seeded at its first use, so no lock is needed.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  // The upper bound is inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string name(kPrefix);
  for (std::size_t i = 0; i < kRandomLetters; ++i) name += kLetters[pick(generator)];
  return name;
}

}  // namespace common

bool IsTemporaryFileName(std::string_view name) {
  // The whole name must fit: 12 prefix characters plus 8 from kLetters, 20 in all.
  return name.size() == kPrefix.size() + kRandomLetters && name.starts_with(kPrefix) &&
         name.find_first_not_of(kLetters, kPrefix.size()) == std::string_view::npos;
}

int SweepTemporaryFiles(const std::string& folder, std::chrono::seconds age) {
  if (folder.empty()) return 0;
  std::string prefix = folder;
  if (prefix.back() != '/' && prefix.back() != FolderSeparator()) prefix += FolderSeparator();
  const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  const std::int64_t age_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(age).count();
  int removed = 0;
  for (const std::string& name : ListFolder(folder)) {
    if (!IsTemporaryFileName(name)) continue;
    // A younger one may belong to a write still under way (a second agent
    // sharing the folder); a time in the future is no age at all.
    const std::optional<FileStamp> stamp = StampOf(prefix + name);
    // A file exactly `age` old stays, as does one without a stamp. With an age of 60 s, a file
    // stamped 5 s ahead gives -5 s and stays too.
    if (!stamp || now_ns - stamp->mtime_ns <= age_ns) continue;
    if (EraseFile(prefix + name)) ++removed;
  }
  return removed;
}

}  // namespace platform
