#include "agent/exchange/download.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/exchange_journal.h"
#include "agent/exchange/received_names.h"
#include "agent/exchange/status_colour.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {

constexpr std::int64_t kSpacingSeconds = 15;
// A temporary file this old belongs to no write in progress any more.
constexpr std::chrono::seconds kLeftoverAge{60};

// The service hands a file over once. What cannot be written into the
// download folder waits here, inside the data folder, until it can.
std::string HoldingFolder() {
  return FILEPATH + kHoldingFolderName + platform::FolderSeparator();
}

std::string DownloadFolder() {
  return aConf->r("downloads", FILEPATH).Text();
}

// Moves every file of the holding folder into the download folder; a newer
// file of the same name arriving later still replaces it there. The names of
// the files that stay behind.
std::vector<std::string> DeliverHeldFiles(const std::string& downloads) {
  std::vector<std::string> left;
  const std::string holding = HoldingFolder();
  for (const std::string& name : platform::ListFolder(holding)) {
    // The holding folder is the agent's own: anything in it but a temporary
    // file of a write is a received file, whatever its name.
    if (platform::IsTemporaryFileName(name)) continue;
    std::string content;
    if (platform::ReadWholeFile(holding + name, content) && platform::CreateFolders(downloads) &&
        platform::ReplaceFileWhole(downloads + name, content)) {
      platform::EraseFile(holding + name);
    } else {
      left.push_back(name);
    }
  }
  return left;
}

// A text of the agent's own for the log and the box, with local names in it.
std::string HoldingMessage(std::size_t count, const std::string& downloads) {
  return "Fehler: " + std::to_string(count) +
         " empfangene Datei(en) konnten nicht in den Download-Ordner [" +
         platform::LocalToAnsi(downloads) + "] geschrieben werden und liegen in [" +
         platform::LocalToAnsi(HoldingFolder()) +
         "]; sie werden zugestellt, sobald der Ordner wieder beschreibbar ist";
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  // A NUL byte would cut the name short on its way to the system.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

int FILES_IN_DOWNLOAD() {
  const std::string downloads = DownloadFolder();
  if (downloads.empty()) return 0;
  // Files still held back have not reached the user either.
  int count = 0;
  for (const std::string& folder : {downloads, HoldingFolder()}) {
    const std::vector<std::string> names = platform::ListFolder(folder);
    count += static_cast<int>(std::count_if(
        names.begin(), names.end(), [](const std::string& n) { return !n.starts_with("."); }));
  }
  return count;
}

ReceivedFiles ReceivedFilesOf(const Assoc& oRX) {
  ReceivedFiles received;
  const double files = Val(AnswerField(oRX, "files", "0"));
  if (files < 1) return received;
  // Every file of a real answer brings at least one entry; a count beyond
  // the answer's entries would only write placeholder files.
  const int count = static_cast<int>(std::min<double>(std::floor(files), oRX.len()));
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    std::string dateiname = AnswerField(oRX, "file" + n, "file" + n);
    if (!IsPlainFileName(dateiname)) continue;
    names.push_back(dateiname);
    received.push_back({std::move(dateiname), std::string(),
                        AnswerField(oRX, "txt" + n, "txt" + n + " wurde nicht empfangen")});
  }
  const std::vector<std::string> stored = StoredNames(names, platform::WindowsNameRules());
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The service names files in its code page; on disk they carry the
    // same letters as a local name.
    received[i].name = platform::AnsiToLocal(stored[i]);
  }
  return received;
}

StoreResult StoreReceivedFiles(ReceivedFiles received, const std::string& downloads) {
  StoreResult result;
  if (received.empty()) return result;
  std::vector<std::pair<std::string, std::string>> files;
  files.reserve(received.size());
  // A missing download folder (a typo, a drive not yet mounted) is made.
  const bool folder_ready = platform::CreateFolders(downloads);
  for (ReceivedFile& file : received)
    files.emplace_back(downloads + file.name, std::move(file.content));
  // Written as a whole each, and flushed to disk together.
  std::vector<bool> written(files.size(), false);
  if (folder_ready) written = platform::ReplaceFilesWhole(files);
  result.each.assign(files.size(), StoreResult::Where::kDownloads);
  std::vector<std::pair<std::string, std::string>> held;
  std::vector<std::size_t> held_index;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (written[i]) {
      ++result.written;
      continue;
    }
    held.emplace_back(HoldingFolder() + received[i].name, std::move(files[i].second));
    held_index.push_back(i);
  }
  if (held.empty()) return result;
  platform::CreateFolders(HoldingFolder());
  const std::vector<bool> kept = platform::ReplaceFilesWhole(held, platform::FileAccess::Private);
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (kept[i]) {
      ++result.held;
      result.each[held_index[i]] = StoreResult::Where::kHolding;
    } else {
      result.lost.push_back(received[held_index[i]].name);
      result.each[held_index[i]] = StoreResult::Where::kNowhere;
    }
  }
  return result;
}

StoreResult WriteReceivedFiles(const Assoc& oRX, const std::string& downloads) {
  return StoreReceivedFiles(ReceivedFilesOf(oRX), downloads);
}

void DOWNLOAD(platform::gui::Dialog* /*oDlg*/, DrawingArea* drawingArea) {
  AssocRef err_arr = Assoc::New();
  const std::string downloads = DownloadFolder();
  if (downloads.empty()) return;

  const std::int64_t jetzt = std::stoll(TIMESTAMP());
  if (std::llabs(jetzt - LAST_DOWNLOAD) < kSpacingSeconds) return;
  LAST_DOWNLOAD = jetzt;

  // What a crash left of earlier writes goes before anything is counted or
  // written; the first cycle after a start does it too.
  for (const std::string& folder : {downloads, HoldingFolder()})
    platform::SweepTemporaryFiles(folder, kLeftoverAge);

  // Files held back earlier go first, so that a newer file of the same name
  // in this answer lands on top of them.
  const std::vector<std::string> held_before = platform::ListFolder(HoldingFolder());
  const std::vector<std::string> still_held = DeliverHeldFiles(downloads);
  JournalDelivered(held_before, still_held, HoldingFolder(), downloads);

  const RequestIdentity who = TakeRequestIdentity();
  std::string txt =
      CommonRequestPart("agdn", who) + "&unread=" + std::to_string(FILES_IN_DOWNLOAD());

  FARBE_AKTIV(true, drawingArea);
  std::string rx = PostRequest(txt);
  const AssocRef oRX = QUERY_DECODE(rx);
  if (!SERVER_OK) rx += kCrLf + NoAnswerLine();
  rx += LogTimeBlock();
  oRX->dump(rx);

  bool ok = true;
  std::vector<std::string> failures;  // for the journal
  // Non-exact comparison: the local value matches when it begins with the
  // answer's value.
  const std::string answer_agent = AnswerField(*oRX, "agent", "?");
  if (!who.agent.starts_with(answer_agent)) {
    ok = false;
    failures.push_back("[" + who.agent + "] ist != [" + answer_agent + "]");
    rx += "Fehler: " + failures.back() + kCrLf;
  }
  const std::string answer_serial = AnswerField(*oRX, "serial", "?");
  if (!who.serial.starts_with(answer_serial)) {
    ok = false;
    failures.push_back("[" + who.serial + "] ist != [" + answer_serial + "]");
    rx += "Fehler: " + failures.back() + kCrLf;
  }

  for (const std::string& zeile : SPLIT(AnswerField(*oRX, "errors", ""), "\n")) {
    if (zeile.empty()) continue;
    const ErrorLine line = SplitErrorLine(zeile);
    err_arr->s(line.id, line.text);
    const Value seen = AKN_ERRORS->r(line.id, "");
    if ((seen.IsText() && seen.Text().empty()) || FEHLER_WIEDERHOLT_ANZEIGEN) {
      MELDUNGSTEXT += platform::ConvToOemCP(line.text);
      ok = false;
      failures.push_back(line.text);
      AKN_ERRORS->s(line.id, NowTimeText());
    }
  }
  rx += kCrLf + kCrLf + "ERRORS:" + err_arr->dump() + kCrLf + kCrLf + kCrLf +
        "GELESEN:" + AKN_ERRORS->dump() + kCrLf;

  // The files are written before the log, so that the log can tell what
  // became of them.
  ReceivedFiles received = ReceivedFilesOf(*oRX);
  const std::vector<ReceivedNote> notes = NotesOf(received);
  const StoreResult stored = StoreReceivedFiles(std::move(received), downloads);
  const std::size_t waiting = still_held.size() + stored.held;
  if (waiting > 0 || !stored.lost.empty()) {
    ok = false;
    std::string meldung;
    if (waiting > 0) meldung += HoldingMessage(waiting, downloads) + kCrLf;
    for (const std::string& name : stored.lost) {
      meldung += "Fehler: die empfangene Datei [" + platform::LocalToAnsi(name) +
                 "] konnte nirgends gespeichert werden" + kCrLf;
    }
    rx += meldung;
    // Shown like a service error: once, or every time when errors are to
    // be shown again.
    const Value seen = AKN_ERRORS->r(kHoldingErrorId, "");
    if ((seen.IsText() && seen.Text().empty()) || FEHLER_WIEDERHOLT_ANZEIGEN) {
      MELDUNGSTEXT += platform::ConvToOemCP(meldung);
      AKN_ERRORS->s(kHoldingErrorId, NowTimeText());
    }
  }

  DOWNLOAD_OK = ok;
  FARBE_AKTIV(false, drawingArea);
  WriteExchangeLog(FILEPATH + "download.log", std::move(txt), who.key, std::move(rx));
  JournalDownloadFailed(SERVER_OK, failures);
  JournalReceived(notes, stored, downloads, HoldingFolder());
}

}  // namespace kovalo
