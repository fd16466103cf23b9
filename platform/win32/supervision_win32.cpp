// The monitor starts this program again, with the same command line and a
// mark in the environment that makes the new process the agent run. The
// monitor itself opens no window and loads no more than the program does
// before its first window. At the end of the session Windows asks the agent
// (it has windows); the monitor, which has none, then ends with it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/supervision.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

constexpr const wchar_t* kRunMark = L"KOVALO_AGENT_LAUF";
constexpr const wchar_t* kRestartValue = L"neustart";

win32::UniqueKernel g_run;

std::wstring Variable(const wchar_t* name) {
  wchar_t buffer[32];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 32);
  return n > 0 && n < 32 ? std::wstring(buffer, n) : std::wstring();
}

// The mark as the monitor left it, read once and then taken out of the
// environment: whatever the agent starts (a browser, from which a setup may
// start the agent again) must not pass for a run.
struct Mark {
  bool run = false;
  bool restart = false;
};
const Mark& TheMark() {
  static const Mark mark = [] {
    Mark m;
    const std::wstring value = Variable(kRunMark);
    m.run = !value.empty();
    m.restart = value == kRestartValue;
    if (m.run) SetEnvironmentVariableW(kRunMark, nullptr);
    return m;
  }();
  return mark;
}

}  // namespace

bool IsAgentRun() {
  return TheMark().run || !Variable(L"KOVALO_OHNE_UEBERWACHUNG").empty();
}

Launched LaunchAgentRun(bool restart) {
  TheMark();
  std::vector<wchar_t> program(32768);
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), 32768);
  if (length == 0 || length >= 32768) return Launched::kFailed;
  std::wstring line = GetCommandLineW();
  std::vector<wchar_t> command(line.begin(), line.end());
  command.push_back(L'\0');
  // Inherited by the run; the monitor itself never reads it again.
  SetEnvironmentVariableW(kRunMark, restart ? kRestartValue : L"1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.data(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return Launched::kFailed;
  CloseHandle(process.hThread);
  g_run.reset(process.hProcess);
  return Launched::kStarted;
}

bool IsRestartRun() {
  return TheMark().restart;
}

RunEnd WaitForAgentRun() {
  RunEnd end;
  WaitForSingleObject(g_run.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(g_run.get(), &code);
  g_run.reset();
  end.code = static_cast<int>(code);
  // Exception codes have the two top bits set (0xC0000005, an access
  // violation); exit codes of programs are small numbers.
  if ((code & 0xC0000000u) == 0xC0000000u) {
    end.signalled = true;
    char text[32];
    std::snprintf(text, sizeof text, "Ausnahme 0x%08lX", static_cast<unsigned long>(code));
    end.cause = text;
  } else {
    end.cause = "Exit-Status " + std::to_string(code);
  }
  return end;
}

bool PauseMonitor(std::chrono::milliseconds pause) {
  Sleep(static_cast<DWORD>(pause.count()));
  return true;
}

bool SessionGoesOn() {
  // The session's end reaches the agent as a message and ends it in order.
  return true;
}

}  // namespace platform
