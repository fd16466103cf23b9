// Focus hand-over for modal windows: take it, and give it back later to the
// control (or at least the window) that had it.
#include "platform/gui/application.h"
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

struct SavedFocus::Impl {
  HWND control = nullptr;
  HWND window = nullptr;
};

SavedFocus::SavedFocus() = default;
SavedFocus::~SavedFocus() = default;
SavedFocus::SavedFocus(SavedFocus&&) noexcept = default;
SavedFocus& SavedFocus::operator=(SavedFocus&&) noexcept = default;

void SavedFocus::Restore() {
  if (!impl_) return;
  win32::Drain();
  HWND control = IsWindow(impl_->control) ? impl_->control : nullptr;
  HWND window = control != nullptr ? GetAncestor(control, GA_ROOT) : impl_->window;
  if (window != nullptr && IsWindow(window) && IsWindowVisible(window)) {
    SetActiveWindow(window);
    if (control != nullptr) SetFocus(control);
  }
  impl_.reset();
}

SavedFocus SetAppFocus(Dialog& dialog) {
  win32::Drain();
  SavedFocus saved;
  saved.impl_ = std::make_unique<SavedFocus::Impl>();
  HWND window = dialog.impl().hwnd;
  HWND focus = GetFocus();
  // Showing the window may already have given it the focus: what counts is
  // where the focus was before.
  if (window != nullptr && focus != nullptr && GetAncestor(focus, GA_ROOT) == window) {
    focus = dialog.impl().focus_before;
  }
  saved.impl_->control = focus;
  saved.impl_->window = focus != nullptr ? GetAncestor(focus, GA_ROOT) : nullptr;
  if (window != nullptr) {
    SetForegroundWindow(window);
    SetActiveWindow(window);
    // The first tab stop, as a freshly opened dialog box would have it.
    HWND first = GetNextDlgTabItem(window, nullptr, FALSE);
    SetFocus(first != nullptr ? first : window);
  }
  return saved;
}

bool RaiseModalWindow() {
  win32::Drain();
  // The modal window is the one that disabled the others; the newest such
  // one when a modal window opened another.
  const auto dialogs = win32::LivingDialogs();
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
    HWND window = (*it)->hwnd;
    if ((*it)->blocked.empty() || window == nullptr || !IsWindowEnabled(window)) continue;
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // Allowed from the program the user started (the asking start calls
    // AllowSetForegroundWindow for us).
    BringWindowToTop(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    return true;
  }
  return false;
}

}  // namespace platform::gui
