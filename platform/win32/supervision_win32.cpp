// The monitor starts this program again, with the same command line and a
// mark in the environment that makes the new process the agent run. While a
// run goes on the monitor opens no window and loads no more than the program
// does before its first window. At the end of the session Windows asks the
// agent (it has windows); the monitor then ends with it. Between a crash and
// the next start there is no agent to ask, so for that pause the monitor
// keeps a hidden window of its own, which a setup finds and closes and the
// end of the session reaches.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/supervision.h"
#include "platform/win32/handle.h"

namespace platform {
namespace {

constexpr const wchar_t* kRunMark = L"KOVALO_AGENT_LAUF";
constexpr const wchar_t* kRestartValue = L"neustart";

// Found by the setup by this name: keep it as the setup spells it.
constexpr const wchar_t* kPauseClass = L"KovaloAgentUeberwachung";

win32::UniqueKernel g_run;
bool g_pause_ended = false;

LRESULT CALLBACK PauseProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      g_pause_ended = true;
      return 0;
    case WM_QUERYENDSESSION:
      // As the agent answers: the end comes with WM_ENDSESSION, and a
      // session end that another program refuses leaves the monitor be.
      return TRUE;
    case WM_ENDSESSION:
      if (wparam != FALSE) g_pause_ended = true;
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

struct WindowTraits {
  using Handle = HWND;
  static constexpr Handle kInvalid = nullptr;
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DestroyWindow(h); }
};
using UniqueWindow = win32::UniqueHandle<WindowTraits>;

void ReadPauseMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // Posted ones come here even when their window has gone.
    if (message.message == WM_CLOSE || message.message == WM_QUIT)
      g_pause_ended = true;
    else
      DispatchMessageW(&message);
  }
}

// Top-level, so that FindWindow and the session's end find it (a
// message-only window is seen by neither), and never shown.
UniqueWindow OpenPauseWindow() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = PauseProcedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kPauseClass;
  // A second pause finds the class registered by the first.
  RegisterClassExW(&cls);
  return UniqueWindow(CreateWindowExW(WS_EX_TOOLWINDOW, kPauseClass, L"", WS_POPUP, 0, 0, 0, 0,
                                      nullptr, nullptr, cls.hInstance, nullptr));
}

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
  // For tests only: a pause long enough to act in on a busy machine.
  const std::wstring test_pause = Variable(L"KOVALO_TEST_NEUSTART_PAUSE_MS");
  if (!test_pause.empty())
    pause = std::chrono::milliseconds(std::max(0, _wtoi(test_pause.c_str())));
  g_pause_ended = false;
  UniqueWindow window = OpenPauseWindow();
  if (!window.valid()) {
    Sleep(static_cast<DWORD>(pause.count()));
    return true;
  }
  // Messages are read all the while the window lives: one that is not read
  // would hold up whoever sends to every window.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(pause.count());
  for (;;) {
    ReadPauseMessages();
    if (g_pause_ended) return false;
    const ULONGLONG now = GetTickCount64();
    if (now >= until) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT);
  }
  // A close posted just before the window went is still in the queue, and
  // once it has gone none can come: the setup that saw the window is heard.
  window.reset();
  ReadPauseMessages();
  return !g_pause_ended;
}

bool SessionGoesOn() {
  // The session's end reaches the agent as a message and ends it in order.
  return true;
}

}  // namespace platform
