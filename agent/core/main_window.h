// The main window: the 12x12 square whose colour shows the agent's state.
#pragma once

#include <memory>

#include "agent/exchange/drawing_area.h"

namespace platform::gui {
class Dialog;
}

namespace kovalo {

// The square's drawing area as the exchange sees it: colour changes are
// queued for the GUI thread and never wait for it.
class MainDrawingArea : public DrawingArea {
 public:
  explicit MainDrawingArea(platform::gui::Dialog* dialog) : dialog_(dialog) {}
  void setColorBG(int colour) override;

 private:
  platform::gui::Dialog* dialog_;
};

// Builds, creates and shows the square in the top right-hand corner.
std::shared_ptr<platform::gui::Dialog> CreateMainWindow();

}  // namespace kovalo
