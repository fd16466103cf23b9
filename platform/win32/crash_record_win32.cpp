// An unhandled exception filter writes a minidump of the crashing process
// (all threads, the crashing one marked) and a few lines of text. Windows
// Error Reporting would need a machine-wide key for dumps, which a per-user
// setup cannot write. dbghelp is loaded when recording begins, not in the
// crash, where loading a library may no longer work.
#include <windows.h>
// After windows.h.
#include <dbghelp.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crash_record.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using WriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                PMINIDUMP_CALLBACK_INFORMATION);

std::wstring g_folder;
char g_version[64];
WriteDump g_write_dump = nullptr;

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  wchar_t stamp[32];
  swprintf(stamp, 32, L"absturz-%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond);
  const std::wstring base = g_folder + stamp;
  if (g_write_dump != nullptr) {
    HANDLE dump = CreateFileW((base + L".dmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (dump != INVALID_HANDLE_VALUE) {
      MINIDUMP_EXCEPTION_INFORMATION info{};
      info.ThreadId = GetCurrentThreadId();
      info.ExceptionPointers = exception;
      info.ClientPointers = FALSE;
      g_write_dump(GetCurrentProcess(), GetCurrentProcessId(), dump,
                   static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo), &info,
                   nullptr, nullptr);
      CloseHandle(dump);
    }
  }
  HANDLE text = CreateFileW((base + L".txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (text != INVALID_HANDLE_VALUE) {
    const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
    char lines[512];
    const int n = std::snprintf(
        lines, sizeof lines,
        "Kovalo Agent %s\r\nZeit: %04u%02u%02u-%02u%02u%02u\r\nAusnahme: 0x%08lX an Adresse "
        "%p\r\nProzess: %lu, Thread: %lu\r\nAbbild des Prozesses: %ls.dmp\r\n",
        g_version, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
        record != nullptr ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
        record != nullptr ? record->ExceptionAddress : nullptr,
        static_cast<unsigned long>(GetCurrentProcessId()),
        static_cast<unsigned long>(GetCurrentThreadId()), stamp);
    DWORD written = 0;
    if (n > 0)
      WriteFile(text, lines, static_cast<DWORD>(std::min<int>(n, sizeof lines - 1)), &written,
                nullptr);
    CloseHandle(text);
  }
  // The process ends with the exception's code, which the monitor reads.
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool RecordCrashes(const std::string& folder, const std::string& version) {
  if (!CreateFolders(folder)) return false;
  auto wide = win32::WidePath(folder);
  if (!wide) return false;
  g_folder = *wide;
  if (!g_folder.empty() && g_folder.back() != L'\\') g_folder += L'\\';
  const std::size_t n = std::min(version.size(), sizeof g_version - 1);
  version.copy(g_version, n);
  g_version[n] = '\0';
  if (HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll")) {
    g_write_dump = reinterpret_cast<WriteDump>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  }
  // No "the program stopped working" box: the monitor brings it back.
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnUnhandledException);
  return true;
}

void PruneCrashRecords(const std::string& folder, int keep) {
  auto wide = win32::WidePath(folder);
  if (!wide) return;
  std::wstring base = *wide;
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  for (const wchar_t* ext : {L".txt", L".dmp"}) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((base + L"absturz-*" + ext).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // The names sort as their times do.
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i + static_cast<std::size_t>(keep) < names.size(); ++i)
      DeleteFileW((base + names[i]).c_str());
  }
}

}  // namespace platform
