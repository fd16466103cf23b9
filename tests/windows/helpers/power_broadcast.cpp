// Sends the running agent's session window the power broadcast the system
// sends every top-level window on resume: PBT_APMRESUMEAUTOMATIC, or the
// event given as the first argument (a number). Exit code 0 when the window
// was there and answered TRUE, 1 when it answered otherwise, 2 when there
// was none.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const WPARAM event = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : PBT_APMRESUMEAUTOMATIC;
  HWND session = FindWindowW(L"KovaloSession", nullptr);
  if (session == nullptr) return 2;
  return SendMessageW(session, WM_POWERBROADCAST, event, 0) == TRUE ? 0 : 1;
}
