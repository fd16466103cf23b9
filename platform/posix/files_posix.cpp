#include "platform/files.h"

namespace platform {

bool FileExists(const std::string&) { return false; }
std::optional<FileStamp> StampOf(const std::string&) { return std::nullopt; }
std::optional<std::uint64_t> FileSize(const std::string&) { return std::nullopt; }
bool EraseFile(const std::string&) { return false; }
bool CreateFolder(const std::string&) { return false; }
std::vector<std::string> ListFolder(const std::string&) { return {}; }
bool ReadWholeFile(const std::string&, std::string& out) {
  out.clear();
  return false;
}
bool ReplaceFile(const std::string&, const std::string&, FileAccess) { return false; }

}  // namespace platform
