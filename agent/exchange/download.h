#pragma once

#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

class DrawingArea;

void DOWNLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const std::string& serial);
int FILES_IN_DOWNLOAD();
// A name that may be written into the download folder as it stands.
bool IsPlainFileName(const std::string& name);

}  // namespace kovalo
