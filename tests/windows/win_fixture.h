// Small fixtures for the tests of the Windows backend: a temporary folder,
// environment variables for one test, helper programs beside the test.
// Names are local names (UTF-8), as the platform takes them.
#pragma once

#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovalo::wintest {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// A fresh folder below %TEMP%, removed with its content at the end of the
// scope. `name` may hold any letters; they go into the folder's name.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name = "kovalo-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }  // without a trailing '\'
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

bool WriteBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadBytes(const std::string& path);
std::vector<std::string> Names(const std::string& folder);  // sorted, without . and ..

// Sets or removes variables of the process environment and puts the old
// values back at the end of the scope.
class EnvOverride {
 public:
  EnvOverride() = default;
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;
  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::wstring, std::optional<std::wstring>> saved_;
};

// A helper program built beside the test programs (tests/windows/helpers).
std::string HelperProgram(const std::string& name);  // e.g. "lock_holder.exe"

// A started process; ended (TerminateProcess) at the end of the scope.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&&) = delete;
  Process(const Process&) = delete;

  // Starts `program` with the arguments, each quoted as a whole.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  void Kill();
  // The exit code once it ended within `limit`.
  std::optional<DWORD> Wait(std::chrono::milliseconds limit);

 private:
  HANDLE process_ = nullptr;
};

// Waits until `done` is true, checking every 20 ms; false when `limit` passed.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(20);
  }
  return true;
}

}  // namespace kovalo::wintest
