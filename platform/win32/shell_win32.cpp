// The shell's own "open" takes the address or folder as the file to open, so
// no command interpreter ever parses it. Only web addresses and existing
// folders are handed over: "open" on a program file would start it.
#include "platform/shell.h"

#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

bool IsWebAddress(const std::wstring& target) {
  auto starts = [&](const wchar_t* scheme) {
    return CompareStringOrdinal(target.c_str(), static_cast<int>(wcslen(scheme)), scheme, -1,
                                TRUE) == CSTR_EQUAL;
  };
  return target.size() > 8 && (starts(L"http://") || starts(L"https://"));
}

bool IsFolder(const std::wstring& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The shell may run COM objects on the calling thread.
class ComForThisCall {
 public:
  ComForThisCall()
      : initialised_(
            SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
  }
  ~ComForThisCall() {
    if (initialised_) CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

 private:
  bool initialised_;
};

}  // namespace

void OpenWithDesktop(const std::string& target) {
  auto wide = win32::WideName(target);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return;
  const bool web = IsWebAddress(*wide);
  if (!web) {
    const auto checked = win32::WidePath(target);
    if (!checked || !IsFolder(*checked)) return;
    wide = win32::ShellPath(target);
    if (!wide) return;
  }
  ComForThisCall com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Returns once the shell has handed the request over, and shows no error
  // box of its own: the caller reports nothing either.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide->c_str();
  info.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&info);
}

}  // namespace platform
