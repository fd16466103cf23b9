#include "agent/exchange/download.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/exchange_journal.h"
#include "agent/exchange/folder_work.h"
#include "agent/exchange/held_files.h"
#include "agent/exchange/inbox.h"
#include "agent/exchange/known_folders.h"
#include "agent/exchange/named_text.h"
#include "agent/exchange/received_names.h"
#include "agent/exchange/room.h"
#include "agent/exchange/status_colour.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/config_file.h"
#include "agent/state/journal.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {

constexpr std::int64_t kSpacingSeconds = 15;
// A temporary file this old belongs to no write in progress any more.
constexpr std::chrono::seconds kLeftoverAge{60};
constexpr const char* kNoRoomErrorId = "agent_kein_platz";
constexpr const char* kUnsavedErrorId = "agent_eingang";
constexpr const char* kFolderLateErrorId = "agent_ordner_antwortet_nicht";

// Whether the journal was told that the folders stopped answering, so that
// it is told once per stretch, not at every tick.
std::atomic<bool> late_told{false};

// Answers that arrived while not even the inbox could take them: kept here
// and written at every tick until they are on disk.
struct Unsaved {
  std::mutex mutex;
  std::vector<std::string> answers;
};
Unsaved& TheUnsaved() {
  static Unsaved unsaved;
  return unsaved;
}

bool AnyUnsaved() {
  std::lock_guard lock(TheUnsaved().mutex);
  return !TheUnsaved().answers.empty();
}

// A text of the agent's own for the log and the box, with local names in it.
std::string HoldingMessage(std::size_t count, const std::string& downloads,
                           const std::string& cause) {
  return "Fehler: " + std::to_string(count) +
         " empfangene Datei(en) konnten nicht in den Download-Ordner [" +
         platform::LocalToAnsi(downloads) + "] geschrieben werden" +
         (cause.empty() ? "" : " (" + cause + ")") + " und liegen in [" +
         platform::LocalToAnsi(HoldingFolder()) +
         "]; sie werden zugestellt, sobald der Ordner wieder beschreibbar ist";
}

// Whether the target of file `i` already holds exactly what the answer
// brings: a replay after a crash finds its own earlier work so.
bool AlreadyThere(const std::string& path, const std::string& content) {
  const std::optional<std::uint64_t> size = platform::FileSize(path);
  if (!size || *size != content.size()) return false;
  std::string there;
  return platform::ReadWholeFile(path, there) && there == content;
}

// What became of one inbox entry.
struct EntryOutcome {
  std::vector<ReceivedNote> notes;  // of the files stored or held now
  StoreResult stored;
  bool complete = false;  // every file of the answer is stored or held
  // Files of it wait in the inbox, and the journal has not been told so in
  // this run.
  bool first_wait = false;
};

// Inbox entries whose waiting files the journal was told of in this run: so
// that it hears once, not at every tick; and once more after a restart, since
// an entry a crash left behind may never have been told at all.
struct ToldWaiting {
  std::mutex mutex;
  std::set<std::string> entries;
};
ToldWaiting& TheToldWaiting() {
  static ToldWaiting told;
  return told;
}
// True the first time for `entry`, or again once `waiting` was false.
bool FirstTellOfWaiting(const std::string& entry, bool waiting) {
  std::lock_guard lock(TheToldWaiting().mutex);
  if (!waiting) {
    TheToldWaiting().entries.erase(entry);
    return false;
  }
  return TheToldWaiting().entries.insert(entry).second;
}

// Stores the files of an inbox entry that are not stored yet, records the
// progress, and removes the entry once nothing is left.
EntryOutcome StoreEntry(const std::string& entry, const Assoc& oRX, const std::string& downloads,
                        bool replay) {
  EntryOutcome outcome;
  ReceivedFiles received = ReceivedFilesOf(oRX);
  std::set<std::size_t> done = InboxProgress(entry);
  ReceivedFiles todo;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (done.contains(i)) continue;
    if (replay && (AlreadyThere(downloads + received[i].name, received[i].content) ||
                   AlreadyThere(HoldingFolder() + received[i].name, received[i].content))) {
      done.insert(i);
      continue;
    }
    positions.push_back(i);
    todo.push_back(std::move(received[i]));
  }
  outcome.notes = NotesOf(todo);
  outcome.stored = StoreReceivedFiles(std::move(todo), downloads);
  bool progressed = false;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (outcome.stored.each[k] == StoreResult::Where::kNowhere) continue;
    done.insert(positions[k]);
    progressed = true;
  }
  outcome.complete = done.size() >= received.size();
  outcome.first_wait = FirstTellOfWaiting(
      entry, std::find(outcome.stored.each.begin(), outcome.stored.each.end(),
                       StoreResult::Where::kNowhere) != outcome.stored.each.end());
  // Recorded before the entry goes: a crash between the two must not bring
  // back a file that the booking program has taken since.
  if (progressed) RecordInboxProgress(entry, done);
  if (outcome.complete) RemoveInboxEntry(entry);
  return outcome;
}

// Replays what the inbox still holds (a crash, a full disk earlier); the
// journal tells what became of each file. True when the inbox is empty.
bool ReplayInbox(const std::string& downloads) {
  bool empty = true;
  for (const std::string& entry : InboxEntries()) {
    std::string body;
    if (!platform::ReadWholeFile(entry, body)) {
      empty = false;
      continue;
    }
    const AssocRef oRX = QUERY_DECODE(body);
    const EntryOutcome outcome = StoreEntry(entry, *oRX, downloads, true);
    // One line per file that moved; what still waits only when this run has
    // not told it yet.
    std::vector<ReceivedNote> notes;
    StoreResult moved = outcome.stored;
    moved.each.clear();
    for (std::size_t i = 0; i < outcome.notes.size(); ++i) {
      if (outcome.stored.each[i] == StoreResult::Where::kNowhere && !outcome.first_wait) continue;
      notes.push_back(outcome.notes[i]);
      moved.each.push_back(outcome.stored.each[i]);
    }
    JournalReceived(notes, moved, downloads, HoldingFolder());
    if (!outcome.complete) empty = false;
  }
  return empty;
}

// Writes the answers that the inbox could not take before. True when none
// is left in memory.
bool SaveUnsaved(const std::string& downloads) {
  std::vector<std::string> answers;
  {
    std::lock_guard lock(TheUnsaved().mutex);
    answers.swap(TheUnsaved().answers);
  }
  std::vector<std::string> left;
  for (std::string& answer : answers) {
    if (const std::optional<std::string> entry = AddToInbox(answer)) {
      JournalLocal(JournalTopic::kDownload, "Antwort gesichert in [" + *entry + "]");
      const AssocRef oRX = QUERY_DECODE(answer);
      const EntryOutcome outcome = StoreEntry(*entry, *oRX, downloads, false);
      JournalReceived(outcome.notes, outcome.stored, downloads, HoldingFolder());
    } else {
      left.push_back(std::move(answer));
    }
  }
  std::lock_guard lock(TheUnsaved().mutex);
  const bool none = left.empty() && TheUnsaved().answers.empty();
  for (std::string& answer : left) TheUnsaved().answers.push_back(std::move(answer));
  return none;
}

NamedText UnsavedText(platform::WriteFailure failure) {
  NamedText text;
  text.Say("Fehler: eine empfangene Antwort kann nicht gesichert werden (Datenordner ")
      .Name(FILEPATH)
      .Say(", " + WriteFailureText(failure) +
           "); sie wird gehalten und weiter versucht, bis Platz ist");
  return text;
}

// The holding folder's own sub-folder for answers that did not end cleanly:
// for support, and for a booking the service will not send again.
std::string IncompleteFolder() {
  return HoldingFolder() + kIncompleteFolderName + platform::FolderSeparator();
}

void KeepIncompleteAnswer(const std::string& partial) {
  const std::string folder = IncompleteFolder();
  const std::string path = folder + "antwort-" + std::to_string(std::time(nullptr)) + "-" +
                           std::to_string(partial.size()) + ".txt";
  const bool kept = platform::CreateFolders(folder) &&
                    platform::ReplaceFileWhole(path, partial, platform::FileAccess::Private);
  NamedText line;
  line.Say("unvollst\xE4ndige Antwort, " + std::to_string(partial.size()) + " Bytes, ");
  if (kept) {
    line.Say("aufbewahrt in ").Name(path);
  } else {
    line.Say("konnte nicht aufbewahrt werden (" + WriteFailureText(platform::LastWriteFailure()) +
             ")");
  }
  JournalLocal(JournalTopic::kDownload, line.local);
}

}  // namespace

void ReportFolderLate(DrawingArea* drawingArea) {
  DOWNLOAD_OK = false;
  NamedText meldung;
  meldung.Say("Fehler: der Download-Ordner ")
      .Name(DownloadFolder())
      .Say(" oder der Ordner ")
      .Name(HoldingFolder())
      .Say(" antwortet nicht (Netzlaufwerk getrennt?); Downloads warten, bis er wieder antwortet");
  NotifyLikeServiceError(kFolderLateErrorId, meldung.ansi);
  if (!late_told.exchange(true)) JournalLocal(JournalTopic::kDownload, meldung.local);
  if (drawingArea != nullptr) FARBE_AKTIV(false, drawingArea);
}

std::string HoldingFolder() {
  return FILEPATH + kHoldingFolderName + platform::FolderSeparator();
}

std::string DownloadFolder() {
  return WithFinalSeparator(aConf->r("downloads", FILEPATH).Text());
}

bool IsPlainFileName(const std::string& name) {
  // A NUL byte would cut the name short on its way to the system.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

int FILES_IN_DOWNLOAD() {
  const std::string downloads = DownloadFolder();
  if (downloads.empty()) return 0;
  int count = 0;
  // A folder that is no full path is never looked at (it would be the
  // working folder's): its files wait in the holding folder.
  if (IsFullPath(downloads, platform::WindowsNameRules())) {
    for (const std::string& name : platform::ListFolder(downloads))
      if (!name.starts_with(".")) ++count;
  }
  // Files still held back have not reached the user either; the holding
  // folder's sub-folder holds no booking of its own.
  const std::string holding = HoldingFolder();
  for (const std::string& name : platform::ListFolder(holding))
    if (!name.starts_with(".") && platform::FileExists(holding + name)) ++count;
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
    std::string content = AnswerField(oRX, "txt" + n, "txt" + n + " wurde nicht empfangen");
    // A file without a name gets one that its content alone decides: two
    // such bookings, in one answer or in two, never land on one file, and a
    // replay finds the one it stored before.
    names.push_back(dateiname.empty() ? UnnamedName(content) : dateiname);
    received.push_back({std::move(dateiname), std::string(), std::move(content)});
  }
  // Every name lands inside the download folder, under a safe name where
  // the one given could not stand.
  const std::vector<std::string> stored = StoredNames(names, platform::WindowsNameRules());
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The service names files in its code page; on disk they carry the
    // same letters as a local name.
    received[i].name = platform::AnsiToLocal(stored[i]);
  }
  return received;
}

std::string WriteFailureText(platform::WriteFailure failure) {
  switch (failure) {
    case platform::WriteFailure::kNoSpace:
      return "Datentr\xE4ger voll";
    case platform::WriteFailure::kNoPermission:
      return "keine Schreibrechte";
    case platform::WriteFailure::kFolderMissing:
      return "Ordner fehlt";
    case platform::WriteFailure::kHeldOpen:
      return "von einem anderen Programm ge\xF6"
             "ffnet";
    case platform::WriteFailure::kOther:
      return "Schreibfehler";
    case platform::WriteFailure::kNone:
      break;
  }
  return "";
}

StoreResult StoreReceivedFiles(ReceivedFiles received, const std::string& downloads) {
  StoreResult result;
  if (received.empty()) return result;
  std::vector<std::pair<std::string, std::string>> files;
  files.reserve(received.size());
  // A folder that never existed is made (a typo, a first start); one that
  // existed and is gone (a share that dropped off) is not.
  const FolderState folder = PrepareDownloadFolder(downloads);
  for (ReceivedFile& file : received)
    files.emplace_back(downloads + file.name, std::move(file.content));
  // Written as a whole each, and flushed to disk together.
  std::vector<bool> written(files.size(), false);
  if (folder == FolderState::kReady) {
    written = platform::ReplaceFilesWhole(files);
    result.cause = WriteFailureText(platform::LastWriteFailure());
  } else {
    result.cause = folder == FolderState::kVanished  ? "Ordner nicht erreichbar"
                   : folder == FolderState::kNotFull ? "kein vollst\xE4ndiger Pfad"
                                                     : "Ordner kann nicht angelegt werden";
  }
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

bool DownloadHousekeeping() {
  if (!aConf) return false;
  const std::string downloads = DownloadFolder();
  if (downloads.empty()) return false;
  bool moved = false;
  const bool had_work = AnyUnsaved() || !InboxEntries().empty();
  const bool unsaved_left = !SaveUnsaved(downloads);
  const bool inbox_empty = ReplayInbox(downloads);
  if (had_work && !unsaved_left && inbox_empty) moved = true;
  if (DeliverHeldFiles(downloads, HoldingFolder()).delivered > 0) moved = true;
  // Room came back: the next attempt need not wait for the retry rhythm.
  if (ROOM_WAITING && LackOfRoom(downloads, HoldingFolder()).empty()) {
    ROOM_WAITING = false;
    moved = true;
  }
  return moved;
}

std::string SaveUnsavedAtQuit() {
  if (!AnyUnsaved()) return "";
  const std::string downloads = aConf ? DownloadFolder() : std::string();
  // On the folder thread, so that a share that stopped answering holds the
  // end no longer than the folder work's grace.
  const auto lost = std::make_shared<std::string>();
  const bool in_time = RunFolderWork([downloads, lost] {
    if (!downloads.empty() && SaveUnsaved(downloads)) return;
    std::vector<std::string> answers;
    {
      std::lock_guard lock(TheUnsaved().mutex);
      answers.swap(TheUnsaved().answers);
    }
    // Written straight into the folders as a last resort: better than gone.
    for (const std::string& answer : answers) {
      const AssocRef oRX = QUERY_DECODE(answer);
      ReceivedFiles received = ReceivedFilesOf(*oRX);
      std::vector<std::string> names;
      for (const ReceivedFile& file : received) names.push_back(file.received);
      const StoreResult stored = StoreReceivedFiles(std::move(received), downloads);
      for (std::size_t i = 0; i < stored.each.size(); ++i)
        if (stored.each[i] == StoreResult::Where::kNowhere) *lost += " [" + names[i] + "]";
    }
  });
  if (in_time) return *lost;
  // Not even tried: every file of what memory holds.
  std::string all;
  std::lock_guard lock(TheUnsaved().mutex);
  for (const std::string& answer : TheUnsaved().answers)
    for (const ReceivedFile& file : ReceivedFilesOf(*QUERY_DECODE(answer)))
      all += " [" + file.received + "]";
  return all;
}

void DOWNLOAD(platform::gui::Dialog* /*oDlg*/, DrawingArea* drawingArea) {
  AssocRef err_arr = Assoc::New();
  const std::string downloads = DownloadFolder();
  if (downloads.empty()) return;

  const std::int64_t jetzt = std::stoll(TIMESTAMP());
  if (std::llabs(jetzt - LAST_DOWNLOAD) < kSpacingSeconds) return;
  LAST_DOWNLOAD = jetzt;

  // The folder work before asking, on the folder thread: a share that stopped
  // answering must not hold the tick.
  struct Before {
    bool unsaved_left = false;
    platform::WriteFailure failure = platform::WriteFailure::kNone;
    NamedText lack;
    int unread = 0;
  };
  const auto before = std::make_shared<Before>();
  const bool in_time = RunFolderWork([before, downloads] {
    // An answer still only in memory comes first: the service has handed its
    // files out already, and a new one would only pile up beside it.
    if (AnyUnsaved() && !SaveUnsaved(downloads)) {
      before->unsaved_left = true;
      before->failure = platform::LastWriteFailure();
      return;
    }
    // Before asking: the service counts whatever it sends as delivered, so
    // it is asked only when the answer has room on every disk that takes it.
    before->lack = LackOfRoom(downloads, HoldingFolder());
    if (!before->lack.empty()) return;
    // What a crash left of earlier writes goes before anything is counted
    // or written; only what the inbox can rebuild, so only once it is empty.
    if (InboxEntries().empty()) {
      if (IsFullPath(downloads, platform::WindowsNameRules()))
        platform::SweepTemporaryFiles(downloads, kLeftoverAge);
      platform::SweepTemporaryFiles(HoldingFolder(), kLeftoverAge);
    }
    before->unread = FILES_IN_DOWNLOAD();
  });
  if (!in_time) {
    ReportFolderLate(drawingArea);
    return;
  }
  late_told = false;
  if (before->unsaved_left) {
    const NamedText meldung = UnsavedText(before->failure);
    NotifyLikeServiceError(kUnsavedErrorId, meldung.ansi);
    JournalLocal(JournalTopic::kDownload, meldung.local);
    DOWNLOAD_OK = false;
    FARBE_AKTIV(false, drawingArea);
    return;
  }
  if (!before->lack.empty()) {
    ROOM_WAITING = true;
    NamedText meldung;
    meldung.Say("Fehler: ");
    meldung.ansi += before->lack.ansi;
    meldung.local += before->lack.local;
    NotifyLikeServiceError(kNoRoomErrorId, meldung.ansi);
    JournalLocal(JournalTopic::kDownload, meldung.local);
    DOWNLOAD_OK = false;
    FARBE_AKTIV(false, drawingArea);
    std::string rx = "keine Verbindung" + LogTimeBlock() + meldung.ansi + kCrLf;
    WriteExchangeLog(FILEPATH + "download.log", "(nicht gesendet)", "", std::move(rx));
    return;
  }
  ROOM_WAITING = false;

  const RequestIdentity who = TakeRequestIdentity();
  std::string txt = CommonRequestPart("agdn", who) + "&unread=" + std::to_string(before->unread);

  FARBE_AKTIV(true, drawingArea);
  std::string partial;
  std::string rx = PostRequest(txt, &partial);
  // Cut off after the service began to hand files out: never decoded (a
  // file could end in the middle), never thrown away.
  if (!SERVER_OK && !partial.empty()) KeepIncompleteAnswer(partial);
  // On disk before anything is taken from it.
  std::optional<std::string> entry;
  if (SERVER_OK) {
    entry = AddToInbox(rx);
    if (!entry) {
      std::lock_guard lock(TheUnsaved().mutex);
      TheUnsaved().answers.push_back(rx);
    }
  }
  const AssocRef oRX = QUERY_DECODE(rx);
  rx += LogTimeBlock();
  oRX->dump(rx);

  bool ok = true;
  std::vector<std::string> failures;  // for the journal
  if (!SERVER_OK) rx += "Fehler: " + NoAnswerLine() + kCrLf;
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
  EntryOutcome outcome;
  if (entry) {
    // Journalled by the folder thread itself: a store that outlives the wait
    // still tells what became of each file.
    const auto stored = std::make_shared<EntryOutcome>();
    const std::string path = *entry;
    if (RunFolderWork([stored, path, oRX, downloads] {
          *stored = StoreEntry(path, *oRX, downloads, false);
          JournalReceived(stored->notes, stored->stored, downloads, HoldingFolder());
        })) {
      outcome = *stored;
    } else {
      ok = false;
      rx += "Fehler: der Download-Ordner [" + platform::LocalToAnsi(downloads) +
            "] antwortet nicht; die Antwort wartet im Eingang [" +
            platform::LocalToAnsi(InboxFolder()) + "]" + kCrLf;
      ReportFolderLate(nullptr);
    }
  } else if (SERVER_OK) {
    const NamedText meldung = UnsavedText(platform::LastWriteFailure());
    rx += meldung.ansi + kCrLf;
    NotifyLikeServiceError(kUnsavedErrorId, meldung.ansi);
    JournalLocal(JournalTopic::kDownload, meldung.local);
    ok = false;
  }
  for (const ReceivedNote& note : outcome.notes) {
    if (platform::LocalToAnsi(note.name) != note.received)
      rx += "Hinweis: [" + note.received + "] gespeichert als [" +
            platform::LocalToAnsi(note.name) + "]" + kCrLf;
  }
  if (outcome.stored.held > 0 || !outcome.stored.lost.empty()) {
    ok = false;
    std::string meldung;
    if (outcome.stored.held > 0)
      meldung += HoldingMessage(HeldFileCount(), downloads, outcome.stored.cause) + kCrLf;
    if (!outcome.stored.lost.empty()) {
      meldung += "Fehler: " + std::to_string(outcome.stored.lost.size()) +
                 " empfangene Datei(en) warten im Eingang [" +
                 platform::LocalToAnsi(InboxFolder()) +
                 "]: weder der Download-Ordner noch der Ordner f\xFCr "
                 "zur\xFC"
                 "ckgehaltene Dateien nahm sie auf; sie werden zugestellt, sobald Platz ist" +
                 kCrLf;
    }
    rx += meldung;
    NotifyLikeServiceError(kHoldingErrorId, meldung);
  }

  // Answers of earlier ticks or runs whose files no folder took yet are safe
  // in the inbox but not delivered: the exchange is not well while they wait.
  if (ok && !InboxEntries().empty()) {
    ok = false;
    rx += "Fehler: " + std::to_string(InboxEntries().size()) +
          " fr\xFChere Antwort(en) warten im Eingang [" + platform::LocalToAnsi(InboxFolder()) +
          "]: weder der Download-Ordner noch der Ordner f\xFCr zur\xFC"
          "ckgehaltene Dateien nahm ihre Dateien auf" +
          kCrLf;
  }

  DOWNLOAD_OK = ok;
  FARBE_AKTIV(false, drawingArea);
  WriteExchangeLog(FILEPATH + "download.log", std::move(txt), who.key, std::move(rx));
  JournalDownloadFailed(SERVER_OK, failures);
}

}  // namespace kovalo
