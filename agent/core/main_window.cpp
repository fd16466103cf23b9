/*
 * Creates the square window and passes status colours on to it as its background. A mouse press
 * opens the configuration window; closing and quitting both end in AppQuit. MainDrawingArea holds
 * a plain pointer, so it must not be used after the dialog is gone.
 */
#include "agent/core/main_window.h"

#include "agent/core/app.h"
#include "agent/ui/config_window.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"

namespace kovalo {

namespace {
constexpr double kSquare = 12;
constexpr int kColourAfterStart = 5;
}  // namespace

void MainDrawingArea::setColorBG(int colour) {
  dialog_->SetBackground(colour);
}

std::shared_ptr<platform::gui::Dialog> CreateMainWindow() {
  using namespace platform::gui;
  const Size desktop = DesktopSize();
  DialogSettings settings;
  settings.task_list = false;
  settings.always_on_top = false;
  settings.title_bar = false;
  settings.min_button = false;
  settings.max_button = false;
  settings.border = 4;

  std::shared_ptr<Dialog> oDlg =
      Dialog::Create(nullptr, Point{desktop.width - kSquare, desktop.height - kSquare},
                     Size{kSquare, kSquare}, settings);
  // Captured in place of the shared_ptr, which would tie the dialog's lifetime to its own
  // handlers.
  Dialog* self = oDlg.get();
  oDlg->OnClose([self] { AppQuit(self); });
  oDlg->SetBackground(kColourAfterStart);
  oDlg->OnMouseDown([self] { Konfigfenster(self); });
  oDlg->OnQuit([self] { AppQuit(self); });
  oDlg->Show();
  return oDlg;
}

}  // namespace kovalo
