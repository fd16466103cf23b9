// Whether a top-level window of the class named by the argument (ASCII)
// exists on this desktop, as a setup looks for one: exit status 0 and the
// owning process's id printed when it does, 1 when not, 2 without an
// argument.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowA(argv[1], nullptr);
  if (window == nullptr) return 1;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  std::printf("%lu\n", static_cast<unsigned long>(process));
  return 0;
}
