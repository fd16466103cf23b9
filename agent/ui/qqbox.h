// The notification box.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/geometry.h"

namespace kovalo {

// The layout OPEN_QQBOX computes for a text (lines already cut).
struct QqBoxLayout {
  std::vector<std::string> lines;
  double zeilenbreite = 0;
  platform::gui::Size size;
};
// Lines longer than MAX_DISP characters, or than a screen `screen_width`
// pixels wide holds, go on in the next line.
QqBoxLayout LayoutQqBox(const std::string& txt, double screen_width = 0);

// `txt` is OEM text, lines separated by CR LF; `farbe` defaults to 5.
void OPEN_QQBOX(const std::string& txt, std::optional<int> farbe = std::nullopt);
void CLOSE_QQBOX();

// The tick's way to the box. While the user is busy (presenting, a
// full-screen program: platform::gui::UserIsBusy) no box covers it: `txt`
// is held instead, unless the same text is held already, and everything held
// comes in one box, in the order it came, at the first call that finds the
// user free. An empty `txt` only looks whether held texts may come now.
// True when this call opened a box.
bool MELDUNG_ZEIGEN(const std::string& txt, int farbe);

// Tests say whether the user is busy; an empty function gives the system's
// answer back. Either way held texts are dropped.
void SetUserBusyForTesting(std::function<bool()> busy);

}  // namespace kovalo
