// Opens the file named by the first argument as a program does that writes
// it: reading and writing shared, deleting and renaming not. Writes the file
// named by the second to say so, and waits to be killed.
#include <windows.h>

#include <shellapi.h>

#include "platform/files.h"
#include "tests/windows/win_fixture.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  platform::ReplaceFileWhole(kovalo::wintest::Utf8(argv[2]), "held");
  Sleep(INFINITE);
}
