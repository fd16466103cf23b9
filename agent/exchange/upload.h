#pragma once

#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

class DrawingArea;

void UPLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const std::string& serial);
void UPLOAD_SUB(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const std::string& serial,
                const std::string& filename, int fn, const std::string& was);

}  // namespace kovalo
