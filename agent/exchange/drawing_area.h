// The surface whose background colour shows the agent's state.
#pragma once

namespace kovalo {

class DrawingArea {
 public:
  virtual ~DrawingArea() = default;
  // Must not wait for the GUI thread.
  virtual void setColorBG(int colour) = 0;
};

}  // namespace kovalo
