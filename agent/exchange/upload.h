#pragma once

#include <functional>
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

// Tests: called at two steps of sending a file, with the file's path: once
// it is under its sending name (before it is read) and once the service has
// accepted it (before the agent looks at it again). Empty: nothing.
enum class UploadStep { kTaken, kAccepted };
void SetUploadStepHookForTesting(std::function<void(UploadStep, const std::string&)> hook);

}  // namespace kovalo
