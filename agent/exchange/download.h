#pragma once

#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

class Assoc;
class DrawingArea;

void DOWNLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const std::string& serial);
int FILES_IN_DOWNLOAD();
// The files of a decoded download answer, written into `downloads` (a folder
// path ending with '/'); names that are not plain are skipped.
void WriteReceivedFiles(const Assoc& oRX, const std::string& downloads);
// A name that may be written into the download folder as it stands.
bool IsPlainFileName(const std::string& name);

}  // namespace kovalo
