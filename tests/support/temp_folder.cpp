/*
 * Creates and deletes temporary folders, and reads and writes whole files. An empty path_ means
 * that nothing is owned: a failed creation, a moved-from object and a finished Remove() all end in
 * that state, and Remove() then does nothing.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace kovalo::testing {

TempFolder::TempFolder(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  // mkdtemp() replaces the X characters in place, so it needs a writable buffer that ends in a
  // zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempFolder::~TempFolder() {
  Remove();
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    // Emptying the source leaves a single owner, so the folder is not deleted twice.
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable first so
  // that nothing survives the test.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows symbolic links, so a link is skipped to leave its target
    // outside the folder untouched.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  // The iteration covers only what lies below path_, so the folder itself needs its own call.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first lets a write error that buffering had hidden show up in the result.
  return static_cast<bool>(out.flush());
}

// A missing file reads as empty, just like an empty one; callers that poll for content rely on
// this.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kovalo::testing
