// A temporary folder that is removed, with everything in it, at the end of
// its owner's scope.
#pragma once

#include <string>

namespace kovalo::testing {

class TempFolder {
 public:
  // Creates a fresh folder (mode 0700) below $TMPDIR or /tmp. Path() is empty
  // when that failed.
  explicit TempFolder(const std::string& prefix = "kovalo-test");
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing '/'.
  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  void Remove();
  std::string path_;
};

// Whole-file helpers for fixtures: bytes in, bytes out.
bool WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

}  // namespace kovalo::testing
