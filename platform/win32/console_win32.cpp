// A windowed program has no console of its own. When its output leads
// nowhere (started from a console, not redirected), it borrows the console
// it was started from, so that "kovalo_agent --version" answers there. The
// console's code page is set to UTF-8 for the program's local texts and
// given back on the way out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace platform {
namespace {

UINT previous_output_cp = 0;

bool LeadsSomewhere(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void RestoreCodePage() {
  if (previous_output_cp != 0) SetConsoleOutputCP(previous_output_cp);
}

}  // namespace

void UseStartingConsole() {
  const bool out = LeadsSomewhere(STD_OUTPUT_HANDLE);
  const bool err = LeadsSomewhere(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
  previous_output_cp = GetConsoleOutputCP();
  if (previous_output_cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreCodePage);
  } else {
    previous_output_cp = 0;
  }
}

}  // namespace platform
