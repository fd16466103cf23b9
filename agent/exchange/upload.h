#pragma once

#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

class DrawingArea;

// The customer number each request checks against is that of the key the
// request itself sends (RequestIdentity), so a key saved in the settings
// window counts from the next request on.
void UPLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea);
// `filename` is a local name; `fn` its place in the configured list.
void UPLOAD_SUB(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const std::string& filename,
                int fn, const std::string& was);

}  // namespace kovalo
