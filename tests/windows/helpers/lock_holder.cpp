// Takes the instance lock named by the first argument, writes the file named
// by the second to say so, and waits to be killed.
#include <windows.h>

#include <shellapi.h>

#include <memory>

#include "platform/files.h"
#include "platform/instance_lock.h"
#include "tests/windows/win_fixture.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 2;
  auto lock = platform::InstanceLock::Acquire(kovalo::wintest::Utf8(argv[1]));
  if (!lock) return 1;
  platform::ReplaceFileWhole(kovalo::wintest::Utf8(argv[2]), "held");
  Sleep(INFINITE);
}
