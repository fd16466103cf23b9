/* Loads KOVALO.dll the way the product's programs do (LoadLibraryW, then
 * GetProcAddress "NACHFRAGE"), asks once and writes the answer, byte for
 * byte, into a file.
 *
 *   nachfrage_caller DLL OUT obj von bis vorgang
 *
 * The four texts reach the library in Windows-1252. Prints "length N ms T"
 * and ends with 0, or with 1 when the library or its function is missing. */
#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include "kovalo_inquiry.h"

static char* Ansi(const wchar_t* text) {
  int n = WideCharToMultiByte(1252, 0, text, -1, NULL, 0, NULL, NULL);
  char* bytes = (char*)malloc(n > 0 ? (size_t)n : 1);
  if (bytes == NULL) exit(3);
  bytes[0] = '\0';
  if (n > 0) WideCharToMultiByte(1252, 0, text, -1, bytes, n, NULL, NULL);
  return bytes;
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 7) {
    fputs("usage: nachfrage_caller DLL OUT obj von bis vorgang\n", stderr);
    return 2;
  }
  HMODULE library = LoadLibraryW(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "LoadLibraryW: error %lu\n", GetLastError());
    return 1;
  }
  kovalo_nachfrage_fn nachfrage = (kovalo_nachfrage_fn)(void*)GetProcAddress(library, "NACHFRAGE");
  if (nachfrage == NULL) {
    fputs("no NACHFRAGE\n", stderr);
    return 1;
  }
  char* obj = Ansi(argv[3]);
  char* von = Ansi(argv[4]);
  char* bis = Ansi(argv[5]);
  char* vorgang = Ansi(argv[6]);
  size_t length = 0;
  ULONGLONG started = GetTickCount64();
  char* answer = nachfrage(obj, von, bis, vorgang, &length);
  ULONGLONG took = GetTickCount64() - started;
  FILE* out = _wfopen(argv[2], L"wb");
  if (out == NULL) return 3;
  if (answer != NULL) fwrite(answer, 1, length, out);
  fclose(out);
  kovalo_inquiry_free(answer);
  FreeLibrary(library);
  printf("length %lu ms %llu\n", (unsigned long)length, (unsigned long long)took);
  return answer != NULL ? 0 : 4;
}
