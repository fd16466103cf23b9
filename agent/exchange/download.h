#pragma once

#include <string>
#include <utility>
#include <vector>

#include "agent/foundation/assoc.h"
#include "platform/files.h"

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
// Inside the holding folder: answers whose transfer broke off after part of
// them had come, kept whole as they arrived.
inline constexpr const char* kIncompleteFolderName = "unvollstaendig";

void DOWNLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea);

// The download folder as configured, with its final separator; and the
// holding folder. Both end with the separator.
std::string DownloadFolder();
std::string HoldingFolder();

// The work on received files that waits for no request, done at every tick
// whatever the retry rhythm says: answers that only memory holds go to the
// inbox, the inbox is replayed, held files are delivered. True when
// something that waited has moved on (or room came back), so that the next
// attempt should come at once.
bool DownloadHousekeeping();

// The folders did not answer within the folder work's limit: the fault
// colour (when `drawingArea` is given), the box once, one journal line per
// stretch.
void ReportFolderLate(DrawingArea* drawingArea);

// At the end of the run: answers that only memory holds are written, into
// the inbox or, failing that, straight into the folders. The names of the
// files that could be written nowhere, bracketed; empty when none.
std::string SaveUnsavedAtQuit();

// A write's cause in the user's words ("Datentr\xE4ger voll"); empty for none.
std::string WriteFailureText(platform::WriteFailure failure);
int FILES_IN_DOWNLOAD();
// A name that may be written into the download folder as it stands.
bool IsPlainFileName(const std::string& name);

// A file an answer hands over.
struct ReceivedFile {
  std::string received;  // the name the answer gives (service text)
  std::string name;      // the local name it is stored under (see received_names.h)
  std::string content;
};
// The files of an answer in answer order, each under a name inside the
// download folder.
using ReceivedFiles = std::vector<ReceivedFile>;
ReceivedFiles ReceivedFilesOf(const Assoc& oRX);

// Writes received files into `downloads` (made when it never existed); what
// cannot go there is kept in the holding folder. Names that neither took are
// listed (their answer stays in the inbox).
struct StoreResult {
  int written = 0;
  int held = 0;
  std::vector<std::string> lost;
  // Why the download folder took not all of them, in the user's words.
  std::string cause;
  // Where each received file went, in the order given.
  enum class Where { kDownloads, kHolding, kNowhere };
  std::vector<Where> each;
};
StoreResult StoreReceivedFiles(ReceivedFiles received, const std::string& downloads);

// Both steps for a decoded download answer; `downloads` ends with the
// folder separator.
StoreResult WriteReceivedFiles(const Assoc& oRX, const std::string& downloads);

}  // namespace kovalo
