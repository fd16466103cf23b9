/* A program of the product that loads KOVALO.dll, asks, unloads it at once
 * and loads it again, as a booking program does that loads the library
 * only around each inquiry:
 *
 *   nachfrage_reload_caller DLL TIMES
 *
 * Asks once, FreeLibrary, then says whether the library's code is still
 * mapped, loads it again, asks TIMES times, FreeLibrary once more. Each
 * answer goes on a line of its own, "answer TEXT". The library's imports
 * of WinHttpOpen and WinHttpConnect are counted on the way (its import
 * table is pointed at counting wrappers after each load), so the last line,
 * "sessions S connections C", tells what the calls opened. Ends with 0;
 * a crash after an unload ends it otherwise. */
#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include <winhttp.h>

#include "kovalo_inquiry.h"

typedef HINTERNET(WINAPI* open_fn)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
typedef HINTERNET(WINAPI* connect_fn)(HINTERNET, LPCWSTR, INTERNET_PORT, DWORD);

static open_fn real_open;
static connect_fn real_connect;
static volatile LONG sessions;
static volatile LONG connections;

static HINTERNET WINAPI CountingOpen(LPCWSTR agent, DWORD access, LPCWSTR proxy, LPCWSTR bypass,
                                     DWORD flags) {
  HINTERNET session = real_open(agent, access, proxy, bypass, flags);
  if (session != NULL) InterlockedIncrement(&sessions);
  return session;
}

static HINTERNET WINAPI CountingConnect(HINTERNET session, LPCWSTR host, INTERNET_PORT port,
                                        DWORD reserved) {
  HINTERNET connection = real_connect(session, host, port, reserved);
  if (connection != NULL) InterlockedIncrement(&connections);
  return connection;
}

/* Points `module`'s import of `dll`!`name` at `replacement`; 0 when the
 * module imports no such function. */
static int Redirect(HMODULE module, const char* dll, const char* name, void* replacement) {
  BYTE* base = (BYTE*)module;
  IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return 0;
  for (IMAGE_IMPORT_DESCRIPTOR* imp = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress);
       imp->Name != 0; ++imp) {
    if (_stricmp((const char*)(base + imp->Name), dll) != 0 || imp->OriginalFirstThunk == 0)
      continue;
    IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + imp->OriginalFirstThunk);
    IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* by = (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
      if (strcmp((const char*)by->Name, name) != 0) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
        return 0;
      slots->u1.Function = (ULONG_PTR)replacement;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return 1;
    }
  }
  return 0;
}

static kovalo_nachfrage_fn Load(const wchar_t* path, HMODULE* library) {
  *library = LoadLibraryW(path);
  if (*library == NULL) {
    fprintf(stderr, "LoadLibraryW: error %lu\n", GetLastError());
    exit(1);
  }
  if (!Redirect(*library, "winhttp.dll", "WinHttpOpen", (void*)CountingOpen) ||
      !Redirect(*library, "winhttp.dll", "WinHttpConnect", (void*)CountingConnect)) {
    fputs("the library imports no WinHttpOpen or WinHttpConnect to count\n", stderr);
    exit(1);
  }
  kovalo_nachfrage_fn nachfrage = (kovalo_nachfrage_fn)(void*)GetProcAddress(*library, "NACHFRAGE");
  if (nachfrage == NULL) {
    fputs("no NACHFRAGE\n", stderr);
    exit(1);
  }
  return nachfrage;
}

static void Ask(kovalo_nachfrage_fn nachfrage) {
  size_t length = 0;
  char* answer = nachfrage("4711", "01.08.2027", "15.08.2027", "reload", &length);
  printf("answer %.*s\n", (int)length, answer != NULL ? answer : "");
  fflush(stdout);
  kovalo_inquiry_free(answer);
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 3) {
    fputs("usage: nachfrage_reload_caller DLL TIMES\n", stderr);
    return 2;
  }
  const int times = _wtoi(argv[2]);
  HMODULE winhttp = LoadLibraryW(L"winhttp.dll");
  if (winhttp == NULL) return 1;
  real_open = (open_fn)(void*)GetProcAddress(winhttp, "WinHttpOpen");
  real_connect = (connect_fn)(void*)GetProcAddress(winhttp, "WinHttpConnect");
  if (real_open == NULL || real_connect == NULL) return 1;

  HMODULE first = NULL;
  kovalo_nachfrage_fn nachfrage = Load(argv[1], &first);
  Ask(nachfrage);
  FreeLibrary(first);
  /* Asked by the code's address: a name would be found again only while
   * the loader still lists the module. */
  HMODULE still = NULL;
  const BOOL mapped = GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      (LPCWSTR)(void*)nachfrage, &still);
  puts(mapped ? "mapped after FreeLibrary" : "unmapped after FreeLibrary");

  HMODULE second = NULL;
  nachfrage = Load(argv[1], &second);
  for (int i = 0; i < times; ++i) Ask(nachfrage);
  FreeLibrary(second);
  printf("sessions %ld connections %ld\n", (long)sessions, (long)connections);
  return 0;
}
