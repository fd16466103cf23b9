/*
 * Gives the Windows tests their surroundings: scratch folders, whole-file reads and writes,
 * temporary environment changes and child processes. Names and paths come in as UTF-8 and are
 * converted to wide text just before each system call. TempFolder, EnvOverride and Process undo
 * their work in their destructors, so order of declaration matters. A Process that holds files in
 * a TempFolder belongs after it, since it is then killed before the folder is deleted.
 */
#include "tests/windows/win_fixture.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace kovalo::wintest {

std::wstring Wide(const std::string& utf8) {
  // The conversion call rejects a length of 0, so empty text has to return here.
  if (utf8.empty()) return {};
  // With no output buffer the call only returns the size needed. The explicit length keeps a
  // terminator out of the count: the two bytes C3 A4 give n = 1.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

TempFolder::TempFolder(const std::string& name) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  std::wstring folder(base, n);
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  std::random_device random;
  // CreateDirectoryW fails on a name that exists, so success means the folder is new. If all 100
  // attempts fail, path_ stays empty and the destructor removes nothing.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring candidate =
        folder + L"\\" + Wide(name) + L"-" + std::to_wstring(random() % 1000000000u);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = Utf8(candidate);
      return;
    }
  }
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(Wide(path_)), ignored);
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  // Sharing read, write and delete lets this open succeed while another process still has the file
  // open for writing.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Wide(folder), ignored))
    names.push_back(Utf8(entry.path().filename().wstring()));
  std::sort(names.begin(), names.end());
  return names;
}

void EnvOverride::Set(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = Wide(name);
  // Only the first Set of a name saves its value; a later one would otherwise save the test's own
  // value as the old one.
  if (!saved_.count(wide_name)) {
    wchar_t buffer[32768];
    // A length of 0 means either an empty or a missing variable. Only the last error tells them
    // apart, so it is cleared first.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer, 32768);
    saved_[wide_name] = n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND
                            ? std::nullopt
                            : std::optional<std::wstring>(std::wstring(buffer, n));
  }
  SetEnvironmentVariableW(wide_name.c_str(), value ? Wide(*value).c_str() : nullptr);
}

EnvOverride::~EnvOverride() {
  for (const auto& [name, value] : saved_)
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
}

std::string HelperProgram(const std::string& name) {
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  std::wstring path(self, n);
  // Keeps the last backslash: C:\t\a.exe becomes C:\t\.
  path.resize(path.rfind(L'\\') + 1);
  return Utf8(path) + "helpers\\" + name;
}

Process::~Process() {
  Kill();
}

// The source gives up its handle, so only one of the two objects kills the process and closes it.
Process::Process(Process&& other) noexcept : process_(other.process_) {
  other.process_ = nullptr;
}

bool Process::Start(const std::string& program, const std::vector<std::string>& args) {
  std::wstring line = L"\"" + Wide(program) + L"\"";
  for (const std::string& arg : args) line += L" \"" + Wide(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The command line must be writable, hence data(). The null environment lets the child inherit
  // this process's variables, including those set by EnvOverride.
  if (!CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  return true;
}

void Process::Kill() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 99);
  // TerminateProcess returns before the process is gone; its files may stay locked until this wait
  // ends.
  WaitForSingleObject(process_, 10000);
  CloseHandle(process_);
  process_ = nullptr;
}

std::optional<DWORD> Process::Wait(std::chrono::milliseconds limit) {
  if (process_ == nullptr) return std::nullopt;
  // On a timeout the handle stays open, so Wait can be called again and Kill still works.
  if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

}  // namespace kovalo::wintest
