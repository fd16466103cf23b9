// The configuration window.
#pragma once

namespace platform::gui {
class Dialog;
}

namespace kovalo {

// Modal; returns when the window has been closed.
void Konfigfenster(platform::gui::Dialog* oParent);

}  // namespace kovalo
