// What the fuzz targets share: a check that stops the run with a readable
// report (libFuzzer keeps the input), and a scratch folder for the targets
// that write files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kovalo::fuzz {

// Bytes as C-style escapes, so that a report shows what the input held.
inline std::string Printable(std::string_view bytes, std::size_t limit = 200) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// The scratch folders of this process, for removal also when a check fails.
inline std::vector<std::string>& ScratchFolders() {
  static std::vector<std::string> folders;
  return folders;
}

[[noreturn]] inline void Fail(const char* condition, const char* file, int line,
                              const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n  %s\n", file, line, condition,
               detail.c_str());
  std::error_code ec;
  for (const std::string& folder : ScratchFolders()) std::filesystem::remove_all(folder, ec);
  std::abort();
}

// A folder of its own for one fuzzing process, removed when the process
// ends normally. Files written on every run cost far less on a RAM file
// system, so /dev/shm is taken when there is one; KOVALO_FUZZ_SCRATCH
// names another place.
class ScratchFolder {
 public:
  ScratchFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base;
    if (const char* chosen = std::getenv("KOVALO_FUZZ_SCRATCH"); chosen && *chosen) {
      base = chosen;
    } else if (fs::is_directory("/dev/shm", ec)) {
      base = "/dev/shm";
    } else {
      base = fs::temp_directory_path(ec);
    }
    std::string pattern = (base / "kovalo-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      Fail("mkdtemp", __FILE__, __LINE__, "no scratch folder below " + base.string());
    }
    path_ = pattern;
    ScratchFolders().push_back(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Without a trailing '/'.
  const std::string& Path() const { return path_; }

  // Removes everything below `sub` and makes it again, empty.
  void Renew(const std::string& sub) const {
    std::error_code ec;
    std::filesystem::remove_all(path_ + "/" + sub, ec);
    if (!std::filesystem::create_directories(path_ + "/" + sub, ec)) {
      Fail("create_directories", __FILE__, __LINE__, path_ + "/" + sub + ": " + ec.message());
    }
  }

 private:
  std::string path_;
};

}  // namespace kovalo::fuzz

#define FUZZ_CHECK(condition, detail)                                                 \
  do {                                                                                \
    if (!(condition)) ::kovalo::fuzz::Fail(#condition, __FILE__, __LINE__, (detail)); \
  } while (false)
