// Focus hand-over for modal windows: take it, and give it back later to the
// widget (or at least the window) that had it.
#include <QApplication>
#include <QPointer>

#include "platform/gui/application.h"
#include "platform/qt/gui_internal.h"

namespace platform::gui {

// Both clear themselves when their widget is deleted, so Restore finds null, not a dangling
// pointer, if a window went away meanwhile.
struct SavedFocus::Impl {
  QPointer<QWidget> widget;
  QPointer<QWidget> window;
};

SavedFocus::SavedFocus() = default;
SavedFocus::~SavedFocus() = default;
SavedFocus::SavedFocus(SavedFocus&&) noexcept = default;
SavedFocus& SavedFocus::operator=(SavedFocus&&) noexcept = default;

void SavedFocus::Restore() {
  if (!impl_) return;
  qt::Drain();
  QWidget* window = impl_->window.data();
  QWidget* widget = impl_->widget.data();
  // The widget's present window wins over the recorded one, which serves when the widget is gone
  // or none had the focus.
  if (widget != nullptr) window = widget->window();
  if (window != nullptr && window->isVisible()) {
    window->activateWindow();
    if (widget != nullptr) widget->setFocus(Qt::OtherFocusReason);
  }
  // The saved state is spent even if nothing could be activated; a second call does nothing.
  impl_.reset();
}

SavedFocus SetAppFocus(Dialog& dialog) {
  qt::Drain();
  SavedFocus saved;
  saved.impl_ = std::make_unique<SavedFocus::Impl>();
  // Recorded before the activation below, which changes both.
  saved.impl_->widget = QApplication::focusWidget();
  saved.impl_->window = QApplication::activeWindow();
  QWidget* window = dialog.impl().window.get();
  if (window != nullptr) {
    window->raise();
    window->activateWindow();
    if (window->focusWidget() == nullptr) {
      // The first tab stop, as a freshly activated dialog would have it.
      QWidget* next = window->nextInFocusChain();
      // The chain is a ring, so coming back to the window means no tab stop was found. A button
      // made with tab_stop false has Qt::ClickFocus, lacks the TabFocus bit and is passed over.
      while (next != window && next != nullptr &&
             (next->window() != window || (next->focusPolicy() & Qt::TabFocus) == 0)) {
        next = next->nextInFocusChain();
      }
      if (next != nullptr && next != window) {
        next->setFocus(Qt::ActiveWindowFocusReason);
      } else {
        window->setFocus(Qt::ActiveWindowFocusReason);
      }
    }
  }
  return saved;
}

bool RaiseModalWindow() {
  qt::Drain();
  QWidget* window = QApplication::activeModalWidget();
  if (window == nullptr) return false;
  if (window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();
  return true;
}

}  // namespace platform::gui
