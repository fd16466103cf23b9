// For tests of the Qt backend: the real widgets behind the proxies.
#pragma once

#include <QWidget>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

namespace platform::gui::qt {

// Null while the window or control is not (or no longer) created. GUI thread.
QWidget* WidgetOf(const Dialog& dialog);
QWidget* WidgetOf(const Control& control);

}  // namespace platform::gui::qt
