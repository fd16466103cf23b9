// The main window: the 12x12 square whose colour shows the agent's state.
#pragma once

#include <memory>
#include <string>

#include "agent/exchange/drawing_area.h"

#include "platform/gui/dialog.h"

namespace kovalo {

// The square's drawing area as the exchange sees it: colour changes are
// queued for the GUI thread and never wait for it. Colour alone is no status
// for everybody: the square's tooltip says the same in words, with the time
// of the last exchange.
class MainDrawingArea : public DrawingArea {
 public:
  explicit MainDrawingArea(platform::gui::Dialog* dialog) : dialog_(dialog) {}
  void setColorBG(int colour) override;
  // Pink for a missing customer key, which is no exchange state.
  void ShowKeyMissing();

 private:
  platform::gui::Dialog* dialog_;
  std::string last_exchange_;  // hh:mm:ss, timer thread only after start-up
  std::string last_success_;   // dd.mm. hh:mm, likewise
};

// The tooltip text for a status colour, the time of the last exchange
// (empty before the first) and the day and time of the last successful one,
// "30.12. 10:15" (empty before the first). With no answer, the reason says
// why, when known.
std::string StatusToolTip(int colour, const std::string& last_exchange,
                          const std::string& no_answer_reason = "",
                          const std::string& last_success = "");

// What the square shows beside its colour, so that eyes that do not tell the
// colours apart still tell the states: in flight a white frame (also seen on
// a dark desktop), an error a black notch, no answer a black dash, healthy
// nothing.
struct StatusMark {
  platform::gui::Mark mark = platform::gui::Mark::None;
  int colour = 0;
};
StatusMark StatusMarkOf(int colour);

// Builds, creates and shows the square in the top right-hand corner.
std::shared_ptr<platform::gui::Dialog> CreateMainWindow();

}  // namespace kovalo
