// Requests to end the application: the end of the session (a hidden
// top-level window hears WM_QUERYENDSESSION and WM_ENDSESSION), the console's
// Ctrl+C, Ctrl+Break and close (a control handler on a thread of the
// system's, which only posts) and a quit message that ends the main loop.
// Each goes to the quit callback of the newest living dialog that has one.
#include <atomic>

#include "platform/wake_notices.h"
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui::win32 {

namespace {

constexpr wchar_t kSessionClass[] = L"KovaloSession";
// After a console close, log-off or shutdown event the system ends the
// process as soon as the handler returns: this long the orderly end may take.
constexpr DWORD kEndGraceMs = 5000;

std::atomic<HWND> g_session_window{nullptr};

std::vector<std::weak_ptr<Dialog::Impl>>& Dialogs() {
  static std::vector<std::weak_ptr<Dialog::Impl>> dialogs;  // in creation order
  return dialogs;
}

LRESULT CALLBACK SessionProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Once this returns the process may be ended at any moment, so the
      // orderly end runs here and now.
      if (wparam != FALSE) RequestQuit();
      return 0;
    case WM_POWERBROADCAST:
      // Back from sleep, woken by the system or by the user.
      if (wparam == PBT_APMRESUMEAUTOMATIC || wparam == PBT_APMRESUMESUSPEND) {
        platform::NoteWakeNotice();
      }
      return TRUE;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

BOOL WINAPI ConsoleHandler(DWORD event) {
  return OnConsoleEvent(event);
}

}  // namespace

BOOL OnConsoleEvent(DWORD event) {
  HWND queue = QueueWindow();
  if (queue == nullptr) return FALSE;
  PostMessageW(queue, kQuitMessage, 0, 0);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(kEndGraceMs);
  return TRUE;
}

HWND SessionWindow() {
  return g_session_window.load();
}

void StartQuitSources() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = SessionProcedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kSessionClass;
  RegisterClassExW(&cls);
  // Top-level (message-only windows hear no session end), never shown.
  g_session_window.store(CreateWindowExW(WS_EX_TOOLWINDOW, kSessionClass, L"", WS_POPUP, 0, 0, 0, 0,
                                         nullptr, nullptr, cls.hInstance, nullptr));
  SetConsoleCtrlHandler(ConsoleHandler, TRUE);
}

void RegisterDialog(const std::shared_ptr<Dialog::Impl>& dialog) {
  auto& dialogs = Dialogs();
  std::erase_if(dialogs, [](const auto& weak) { return weak.expired(); });
  dialogs.push_back(dialog);
}

std::vector<std::shared_ptr<Dialog::Impl>> LivingDialogs() {
  std::vector<std::shared_ptr<Dialog::Impl>> living;
  for (const auto& weak : Dialogs()) {
    std::shared_ptr<Dialog::Impl> dialog = weak.lock();
    if (dialog && dialog->hwnd != nullptr) living.push_back(std::move(dialog));
  }
  return living;
}

void RequestQuit() {
  Drain();
  const auto living = LivingDialogs();
  for (auto it = living.rbegin(); it != living.rend(); ++it) {
    const std::shared_ptr<Dialog::Impl>& dialog = *it;
    if (dialog->destroyed || !dialog->on_quit) continue;
    const auto cb = dialog->on_quit;
    cb();
    return;
  }
  PostQuitMessage(0);
}

}  // namespace platform::gui::win32
