// The screens as the system reports them, for a person to read (the
// support report): where each lies, how large it is, which is primary.
#pragma once

#include <string>
#include <vector>

namespace platform::gui {

struct ScreenDescription {
  std::string name;                     // the system's name for it (a local name)
  int x = 0, y = 0;                     // top-left corner, system terms (y down)
  int width = 0, height = 0;            // pixels as the system counts them
  int work_width = 0, work_height = 0;  // without task bars and panels
  double scale = 0;                     // the system's scaling for it; 0: not known
  bool primary = false;
};

// Every screen; empty when the window system is not started (a command-line
// option on Linux). Any thread.
std::vector<ScreenDescription> ScreenLayout();

}  // namespace platform::gui
