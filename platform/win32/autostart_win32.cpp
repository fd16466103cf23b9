// The session's autostart by the system's rules: a value in the user's Run
// key starts the program at log-in; a value of the same name in the machine's
// Run key does so for every user, and only an administrator can remove it.
// What the user switched off in the task manager stands beside both in
// Explorer's StartupApproved key: an odd first byte means "off".
#include <windows.h>

#include <vector>

#include "platform/autostart.h"
#include "platform/win32/registry.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t* kValueName = L"Kovalo Agent";

std::string EntryName(HKEY root) {
  const std::string hive = root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
  return hive + "\\" + win32::LocalName(kRunKey) + "\\" + win32::LocalName(kValueName);
}

bool SwitchedOff(HKEY root) {
  auto mark = win32::ReadValue(root, kApprovedKey, kValueName);
  return mark && !mark->empty() && ((*mark)[0] & 1) != 0;
}

// A 64-bit system starts the entries of both registry views.
bool MachineEntryExists() {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    if (win32::ReadText(HKEY_LOCAL_MACHINE, kRunKey, kValueName, view)) return true;
  }
  return false;
}

bool MachineEntryActive() {
  return MachineEntryExists() && !SwitchedOff(HKEY_LOCAL_MACHINE) &&
         !SwitchedOff(HKEY_CURRENT_USER);
}

std::optional<std::wstring> OwnProgram() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

AutostartStatus QueryAutostart() {
  if (win32::ReadText(HKEY_CURRENT_USER, kRunKey, kValueName))
    return {!SwitchedOff(HKEY_CURRENT_USER), EntryName(HKEY_CURRENT_USER)};
  if (MachineEntryExists()) return {MachineEntryActive(), EntryName(HKEY_LOCAL_MACHINE)};
  return {};
}

AutostartChange SetAutostart(bool on) {
  AutostartChange change;
  change.entry = EntryName(HKEY_CURRENT_USER);
  LONG result = ERROR_SUCCESS;
  if (on) {
    const auto program = OwnProgram();
    if (!program) {
      change.problem = AutostartProblem::UnknownProgram;
      change.detail = win32::ErrorText(GetLastError());
      return change;
    }
    result = win32::WriteText(HKEY_CURRENT_USER, kRunKey, kValueName, L"\"" + *program + L"\"");
  } else {
    result = win32::DeleteValue(HKEY_CURRENT_USER, kRunKey, kValueName);
  }
  if (result != ERROR_SUCCESS) {
    change.problem = AutostartProblem::CannotWrite;
    change.detail = win32::ErrorText(static_cast<DWORD>(result));
    return change;
  }
  // A mark left by the task manager would keep a new entry switched off.
  win32::DeleteValue(HKEY_CURRENT_USER, kApprovedKey, kValueName);
  if (!on && MachineEntryActive()) {
    change.problem = AutostartProblem::CannotWrite;
    change.entry = EntryName(HKEY_LOCAL_MACHINE);
    change.detail =
        "dieser Eintrag startet das Programm fuer alle Benutzer; nur ein Administrator kann ihn "
        "entfernen";
  }
  return change;
}

}  // namespace platform
