// Looks to the setup program like a running agent that no longer answers: a
// window of the agent's session class whose messages nobody reads. Writes
// the file named by the first argument once the window is there, then
// sleeps until it is killed.
#include <windows.h>

#include <shellapi.h>

#include "platform/files.h"
#include "tests/windows/win_fixture.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"KovaloSession";
  if (RegisterClassExW(&cls) == 0) return 1;
  if (CreateWindowExW(WS_EX_TOOLWINDOW, cls.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                      nullptr, cls.hInstance, nullptr) == nullptr)
    return 1;
  platform::ReplaceFileWhole(kovalo::wintest::Utf8(argv[1]), "waiting");
  Sleep(INFINITE);
}
