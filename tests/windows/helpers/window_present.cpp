// Whether a top-level window of the class named by the first argument
// (ASCII) exists on this desktop, as a setup looks for one: exit status 0 and
// the owning process's id printed when it does, 1 when not, 2 on a wrong
// command line. A second argument, a message number, is posted to the window
// found, with wParam 1 (WM_ENDSESSION 22: the session ends).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  HWND window = FindWindowA(argv[1], nullptr);
  if (window == nullptr) return 1;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (argc == 3 && !PostMessageW(window, std::strtoul(argv[2], nullptr, 10), 1, 0)) return 1;
  std::printf("%lu\n", static_cast<unsigned long>(process));
  return 0;
}
