// The notification box.
#pragma once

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
QqBoxLayout LayoutQqBox(const std::string& txt);

// `txt` is OEM text, lines separated by CR LF; `farbe` defaults to 5.
void OPEN_QQBOX(const std::string& txt, std::optional<int> farbe = std::nullopt);
void CLOSE_QQBOX();

}  // namespace kovalo
