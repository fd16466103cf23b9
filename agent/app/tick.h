#pragma once

#include <functional>
#include <string>
#include <utility>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

class DrawingArea;

// One tick: the cycles when it is time, then Meldungen().
void TIMER(platform::gui::Dialog* oDlg, DrawingArea* drawingArea);
// Shows the collected text, or closes a box open for more than 4 seconds.
void Meldungen();
// A tick that throws goes on at the next one; the journal says what it was.
void JournalTickFailures();

// Tests replace the two cycles and the housekeeping of received files (with
// a replaced download and no housekeeping given, there is none); empty
// functions restore the real ones.
struct TickCycles {
  TickCycles() = default;
  TickCycles(std::function<void()> d, std::function<void()> u, std::function<bool()> h = {})
      : download(std::move(d)), upload(std::move(u)), housekeeping(std::move(h)) {}
  std::function<void()> download;
  std::function<void()> upload;
  std::function<bool()> housekeeping;
};
void SetCyclesForTesting(TickCycles cycles);

}  // namespace kovalo
