#pragma once

#include <string>
#include <utility>
#include <vector>

#include "agent/foundation/assoc.h"

namespace platform::gui {
class Dialog;
}

namespace kovalo {

class DrawingArea;

// The folder inside the data folder where received files wait while the
// download folder cannot take them, and the error id under which that is
// shown.
inline constexpr const char* kHoldingFolderName = "nicht_zugestellt";
inline constexpr const char* kHoldingErrorId = "agent_download_ordner";

void DOWNLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea);
int FILES_IN_DOWNLOAD();
// A name that may be written into the download folder as it stands.
bool IsPlainFileName(const std::string& name);

// A file an answer hands over.
struct ReceivedFile {
  std::string received;  // the name the answer gives (service text)
  std::string name;      // the local name it is stored under (see received_names.h)
  std::string content;
};
// The files of an answer in answer order, without names that could leave the
// download folder.
using ReceivedFiles = std::vector<ReceivedFile>;
ReceivedFiles ReceivedFilesOf(const Assoc& oRX);

// Writes received files into `downloads` (made when missing); what cannot go
// there is kept in the holding folder. Names lost altogether are listed.
struct StoreResult {
  int written = 0;
  int held = 0;
  std::vector<std::string> lost;
  // Where each received file went, in the order given.
  enum class Where { kDownloads, kHolding, kNowhere };
  std::vector<Where> each;
};
StoreResult StoreReceivedFiles(ReceivedFiles received, const std::string& downloads);

// Both steps for a decoded download answer; `downloads` ends with the
// folder separator.
StoreResult WriteReceivedFiles(const Assoc& oRX, const std::string& downloads);

}  // namespace kovalo
