// Folder and file choosers: the system's own dialogs.
#include "platform/win32/gui/win32_gui.h"
// After windows.h, which they need.
#include <commdlg.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include "platform/gui/choosers.h"

namespace platform::gui {

namespace {

// The folder chooser's new look needs OLE on the calling thread.
class OleSession {
 public:
  OleSession() : started_(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleSession() {
    if (started_) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  bool started_;
};

// A relative name means nothing here: the working folder is no place of
// the user's.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
          (path[1] == L'\\' || path[1] == L'/'));
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// `path` itself when it is a folder, else its folder where that is one.
std::wstring StartFolder(const std::wstring& path) {
  if (!IsAbsolute(path)) return {};
  if (IsFolder(path)) return path;
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return {};
  std::wstring folder = path.substr(0, cut + 1);
  return IsFolder(folder) ? folder : std::wstring();
}

int CALLBACK SelectStart(HWND chooser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data != 0) {
    SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

}  // namespace

std::optional<std::string> ChooseFolder(const Dialog& owner, const std::string& title,
                                        const std::string& start) {
  win32::Drain();
  const OleSession ole;
  const std::wstring caption = win32::Wide(title, CodePage::Local);
  const std::wstring at = StartFolder(win32::Wide(start, CodePage::Local));
  BROWSEINFOW info{};
  info.hwndOwner = owner.impl().hwnd;
  info.lpszTitle = caption.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
  info.lpfn = SelectStart;
  info.lParam = at.empty() ? 0 : reinterpret_cast<LPARAM>(at.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) return std::nullopt;
  std::wstring path(MAX_PATH, L'\0');
  const bool named = SHGetPathFromIDListW(chosen, path.data()) != FALSE;
  CoTaskMemFree(chosen);
  if (!named) return std::nullopt;
  path.resize(wcslen(path.c_str()));
  return win32::Narrow(path, CodePage::Local);
}

std::optional<std::string> ChooseFile(const Dialog& owner, const std::string& title,
                                      const std::string& start) {
  win32::Drain();
  const std::wstring caption = win32::Wide(title, CodePage::Local);
  const std::wstring given = win32::Wide(start, CodePage::Local);
  const std::wstring at = StartFolder(given);
  std::wstring file(32768, L'\0');
  if (!at.empty() && !IsFolder(given)) {
    const std::wstring name = given.substr(given.find_last_of(L"\\/") + 1);
    file.replace(0, name.size(), name);
  }
  OPENFILENAMEW info{};
  info.lStructSize = sizeof info;
  info.hwndOwner = owner.impl().hwnd;
  info.lpstrFile = file.data();
  info.nMaxFile = static_cast<DWORD>(file.size());
  info.lpstrInitialDir = at.empty() ? nullptr : at.c_str();
  info.lpstrTitle = caption.c_str();
  // The booking program writes the file later: a name not there yet is
  // taken too, in a folder that exists.
  info.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
  if (!GetOpenFileNameW(&info)) return std::nullopt;
  file.resize(wcslen(file.c_str()));
  return win32::Narrow(file, CodePage::Local);
}

}  // namespace platform::gui
