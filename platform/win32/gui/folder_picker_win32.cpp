// The shell's item dialog in folder mode (Vista and later).
#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

#include "platform/gui/folder_picker.h"
#include "platform/win32/gui/win32_gui.h"
#include "platform/win32/wide.h"

namespace platform::gui {
namespace {

// Holds one COM reference and releases it at scope end; p stays null when the call meant to fill
// it failed.
template <typename T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

}  // namespace

std::optional<std::string> PickFolder(const std::string& title, const std::string& start) {
  win32::Drain();
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::string> chosen;
  {
    // This inner block ends before CoUninitialize, so the interfaces are released while COM is
    // still up.
    Released<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&dialog.p)))) {
      DWORD options = 0;
      dialog.p->GetOptions(&options);
      // Added to the default options; limiting the choice to the file system is what lets
      // SIGDN_FILESYSPATH yield a path below.
      dialog.p->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
      dialog.p->SetTitle(win32::Wide(title, CodePage::Ansi).c_str());
      Released<IShellItem> folder;
      // A start folder that can't be resolved is skipped, and the dialog still opens.
      if (const std::optional<std::wstring> wide = platform::win32::ShellPath(start);
          wide &&
          SUCCEEDED(SHCreateItemFromParsingName(wide->c_str(), nullptr, IID_PPV_ARGS(&folder.p))))
        dialog.p->SetFolder(folder.p);
      Released<IShellItem> result;
      PWSTR path = nullptr;
      // Cancelling makes Show fail, so cancel and error both return nullopt.
      if (SUCCEEDED(dialog.p->Show(nullptr)) && SUCCEEDED(dialog.p->GetResult(&result.p)) &&
          SUCCEEDED(result.p->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = platform::win32::LocalName(path);
        CoTaskMemFree(path);
      }
    }
  }
  // S_FALSE (already initialised) counts as success and needs its matching call too;
  // RPC_E_CHANGED_MODE doesn't.
  if (SUCCEEDED(com)) CoUninitialize();
  // "C:\Work\" becomes "C:\Work", while "C:\", three characters long, keeps its backslash.
  while (chosen && chosen->size() > 3 && (chosen->back() == '\\' || chosen->back() == '/'))
    chosen->pop_back();
  return chosen;
}

}  // namespace platform::gui
