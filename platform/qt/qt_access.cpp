#include "platform/qt/qt_access.h"

#include "platform/qt/gui_internal.h"

namespace platform::gui {

// Control keeps its state protected; this reaches it for the tests only.
struct ControlAccess : Control {
  static QWidget* Widget(const Control& c) {
    constexpr auto kImpl = &ControlAccess::impl_;
    return (c.*kImpl)->widget.data();
  }
};

}  // namespace platform::gui

namespace platform::gui::qt {

QWidget* WidgetOf(const Dialog& dialog) {
  Drain();
  return dialog.impl().window.get();
}

QWidget* WidgetOf(const Control& control) {
  Drain();
  return ControlAccess::Widget(control);
}

}  // namespace platform::gui::qt
