// Windows: the version from ntdll (GetVersionEx lies to programs without a
// manifest entry for the newest system), Wine named where it runs us; the
// desktop from the known folders; Explorer selects the file through the
// shell's own call, so no command line is ever parsed.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <memory>

#include "platform/support_facts.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

struct ComForThisCall {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComForThisCall() = default;
  ~ComForThisCall() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;
};

struct CoTaskMemDeleter {
  void operator()(void* p) const { CoTaskMemFree(p); }
};
struct ItemListDeleter {
  void operator()(ITEMIDLIST* p) const { ILFree(p); }
};

std::string ArchitectureText() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return "x64";
    case PROCESSOR_ARCHITECTURE_INTEL:
      return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64:
      return "ARM64";
    default:
      return "Architektur " + std::to_string(info.wProcessorArchitecture);
  }
}

}  // namespace

std::string SystemDescription() {
  std::string text = "Windows";
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  if (ntdll != nullptr) {
    if (auto get = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))) {
      OSVERSIONINFOW v{};
      v.dwOSVersionInfoSize = sizeof v;
      if (get(&v) == 0) {
        text += " " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) +
                " Build " + std::to_string(v.dwBuildNumber);
        if (v.szCSDVersion[0] != L'\0') text += " " + win32::LocalName(v.szCSDVersion);
      }
    }
  }
  text += ", " + ArchitectureText();
  using WineVersionFn = const char*(__cdecl*)();
  if (ntdll != nullptr) {
    if (auto wine = reinterpret_cast<WineVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))))
      text += std::string(", unter Wine ") + wine();
  }
  return text;
}

std::optional<std::string> DesktopFolder() {
  PWSTR raw = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &raw))) {
    CoTaskMemFree(raw);
    return std::nullopt;
  }
  std::unique_ptr<wchar_t, CoTaskMemDeleter> path(raw);
  const DWORD attributes = GetFileAttributesW(path.get());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return std::nullopt;
  return win32::LocalName(path.get());
}

void ShowFileInFolder(const std::string& path) {
  const std::optional<std::wstring> wide = win32::ShellPath(path);
  if (!wide) return;
  ComForThisCall com;
  std::unique_ptr<ITEMIDLIST, ItemListDeleter> item(ILCreateFromPathW(wide->c_str()));
  if (item && SUCCEEDED(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0))) return;
  // Without the file's item (a shell that cannot select), its folder.
  const std::size_t cut = wide->find_last_of(L"\\/");
  if (cut == std::wstring::npos) return;
  const std::wstring folder = wide->substr(0, cut + 1);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

std::vector<std::string> ProgramArguments() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::LocalName(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace platform
