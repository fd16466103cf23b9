// Start, the message box and the event loops. Every loop, nested ones
// included, dispatches the messages of all the program's windows, so window
// operations queued by the timer's thread keep flowing while a modal window
// or a message box waits.
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/test_access.h"
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {

// The program's file name without folder and extension, the title of a
// message box that names none.
std::wstring ProgramName() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  const std::size_t dot = path.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) path.erase(dot);
  return path;
}

std::vector<std::function<void()>>& ScreenCallbacks() {  // GUI thread only
  static std::vector<std::function<void()>> callbacks;
  return callbacks;
}
std::atomic<bool> g_screens_pending{false};

std::mutex g_override_mutex;
std::optional<common::DesktopLayout> g_override;  // guarded by g_override_mutex

}  // namespace

void OnScreensChanged(std::function<void()> cb) {
  ScreenCallbacks().push_back(std::move(cb));
}

void PlaceWindow(Dialog& dialog, Point pos) {
  win32::Post([impl = dialog.impl().shared_from_this(), pos] {
    impl->outer.pos = pos;
    if (impl->hwnd == nullptr) return;
    const RECT r = win32::ToScreenRect(impl->outer, win32::ScaleOf(*impl));
    SetWindowPos(impl->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  });
}

namespace testing {

void OverrideScreens(std::optional<ScreenList> screens) {
  std::lock_guard lock(g_override_mutex);
  if (screens) {
    g_override = common::DesktopLayout(screens->screens, screens->primary);
  } else {
    g_override.reset();
  }
}

}  // namespace testing

void Initialize(int& argc, char** argv) {
  (void)argc;
  (void)argv;
  static const bool started = [] {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);
    win32::StartQueueWindow();
    win32::RegisterDialogClass();
    win32::StartQuitSources();
    common::StartQueue();
    return true;
  }();
  (void)started;
}

namespace {

// The boxes have no owner, so nothing would hand the keyboard back to the
// window that had it: the user goes on where the box came from.
class KeyboardBackAfterBox {
 public:
  KeyboardBackAfterBox()
      : focus_(GetFocus()),
        window_(focus_ != nullptr ? GetAncestor(focus_, GA_ROOT) : GetActiveWindow()) {}
  ~KeyboardBackAfterBox() {
    if (window_ == nullptr || !IsWindow(window_) || !IsWindowVisible(window_) ||
        !IsWindowEnabled(window_)) {
      return;
    }
    SetActiveWindow(window_);
    if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
  }
  KeyboardBackAfterBox(const KeyboardBackAfterBox&) = delete;
  KeyboardBackAfterBox& operator=(const KeyboardBackAfterBox&) = delete;

 private:
  HWND focus_;
  HWND window_;
};

}  // namespace

void ShowMessageBox(const std::string& text, const std::optional<std::string>& title,
                    CodePage code_page) {
  win32::Drain();
  const std::wstring caption = title ? win32::Wide(*title, code_page) : ProgramName();
  // Task-modal: the program's other windows take no input until it is closed,
  // while the box's own loop still carries out queued operations.
  const KeyboardBackAfterBox keyboard;
  MessageBoxW(nullptr, win32::Wide(text, code_page).c_str(), caption.c_str(),
              MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

Answer AskMessageBox(const std::string& text, const std::string& title, bool cancel,
                     Answer preferred, CodePage code_page) {
  win32::Drain();
  UINT type =
      (cancel ? MB_YESNOCANCEL : MB_YESNO) | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND;
  if (preferred == Answer::No) type |= MB_DEFBUTTON2;
  if (preferred == Answer::Cancel && cancel) type |= MB_DEFBUTTON3;
  const KeyboardBackAfterBox keyboard;
  const int pressed = MessageBoxW(nullptr, win32::Wide(text, code_page).c_str(),
                                  win32::Wide(title, code_page).c_str(), type);
  if (pressed == IDYES) return Answer::Yes;
  if (pressed == IDNO) return Answer::No;
  return cancel ? Answer::Cancel : Answer::No;
}

std::optional<std::string> LoadResourceText(int id) {
  // With a zero length LoadStringW hands out the table's own read-only copy.
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id),
                                 reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0 || text == nullptr) return std::nullopt;
  return win32::Narrow(std::wstring_view(text, static_cast<std::size_t>(length)));
}

std::string ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash);
  return win32::Narrow(path, CodePage::Local);
}

void RunEventLoop() {
  win32::Drain();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) win32::Dispatch(msg);
}

struct ModalLoop::Impl {
  bool running = false;
  bool exit_asked = false;
};

ModalLoop::ModalLoop() : impl_(std::make_unique<Impl>()) {}
ModalLoop::~ModalLoop() = default;

void ModalLoop::Run() {
  win32::Drain();
  impl_->running = true;
  MSG msg;
  while (!impl_->exit_asked) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: leave the quit message to the outer loop.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    win32::Dispatch(msg);
  }
  impl_->running = false;
  impl_->exit_asked = false;
}

void ModalLoop::Exit() {
  impl_->exit_asked = true;
  // Lets a loop waiting in GetMessage look at its flag again.
  if (impl_->running) PostMessageW(win32::QueueWindow(), WM_NULL, 0, 0);
}

}  // namespace platform::gui

namespace platform::gui::win32 {

std::optional<common::DesktopLayout> ScreensOverride() {
  std::lock_guard lock(g_override_mutex);
  return g_override;
}

void ScreensChanged() {
  // Every top-level window hears of a change, and one change may come as
  // several messages.
  if (!g_screens_pending.exchange(true)) PostMessageW(QueueWindow(), kScreensMessage, 0, 0);
}

void KeepOnTop() {
  // Clicking a task bar at the top or the right, or a new one after the
  // shell restarted, puts it above the program's top-most windows.
  for (const std::shared_ptr<Dialog::Impl>& dialog : LivingDialogs()) {
    if (dialog->hwnd == nullptr || !IsWindowVisible(dialog->hwnd)) continue;
    if ((GetWindowLongPtrW(dialog->hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) continue;
    SetWindowPos(dialog->hwnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
}

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

void FollowScreens() {
  g_screens_pending.store(false);
  // The work area changes when a task bar moves, grows or comes back.
  KeepOnTop();
  const common::DesktopLayout desktop = Desktop();
  for (const std::shared_ptr<Dialog::Impl>& dialog : LivingDialogs()) {
    RECT r;
    if (!GetWindowRect(dialog->hwnd, &r)) continue;
    const std::optional<common::PixelRect> back =
        desktop.BroughtBack({r.left, r.top, r.right - r.left, r.bottom - r.top});
    if (!back) continue;
    SetWindowPos(dialog->hwnd, nullptr, back->x, back->y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    dialog->outer.pos =
        FromScreenRect(RECT{back->x, back->y, back->x + back->width, back->y + back->height},
                       ScaleOf(*dialog))
            .pos;
  }
  // A callback may add another.
  const std::vector<std::function<void()>> callbacks = ScreenCallbacks();
  for (const auto& cb : callbacks) cb();
}

void Dispatch(MSG& msg) {
  // Tab and the arrow keys move between the controls of the program's
  // windows, as in a dialog box.
  HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root != nullptr && DialogOf(root) != nullptr && IsDialogMessageW(root, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace platform::gui::win32
