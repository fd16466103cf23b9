// Writes the file named by KOVALO_TEST_MARKER: proof that it ran.
#include <windows.h>

int main() {
  wchar_t path[MAX_PATH * 4] = {};
  if (GetEnvironmentVariableW(L"KOVALO_TEST_MARKER", path, MAX_PATH * 4) == 0) return 2;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(file);
  return 0;
}
