// Makes the agent run crash with an access violation, from outside, as a
// fault inside it would: a thread started in it at address 0. The run is the
// kovalo_agent.exe whose parent is another kovalo_agent.exe (its monitor).
// Prints the crashed process's id; exit status 1 when there was none.
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <map>

int main() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  std::map<DWORD, DWORD> agents;  // process -> parent
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"kovalo_agent.exe") == 0)
      agents[entry.th32ProcessID] = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  for (const auto& [pid, parent] : agents) {
    if (agents.count(parent) == 0) continue;
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, pid);
    if (process == nullptr) continue;
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, nullptr, nullptr, 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
    CloseHandle(process);
    if (thread != nullptr) {
      std::printf("%lu\n", static_cast<unsigned long>(pid));
      return 0;
    }
  }
  return 1;
}
