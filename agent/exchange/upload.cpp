#include "agent/exchange/upload.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/exchange_journal.h"
#include "agent/exchange/folder_work.h"
#include "agent/exchange/status_colour.h"
#include "agent/foundation/text_helpers.h"
#include "agent/foundation/url_encode.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {

constexpr int kStabilityPause = 100;  // hundredths of a second
// A virus scanner or an indexer holds a new file for a moment; the held
// copies of the download side wait as long.
constexpr const char* kUploadLateErrorId = "agent_upload_ordner_antwortet_nicht";

// While a file is sent it goes by this name, in its own folder: whatever
// the producer writes under the file's own name meanwhile is a new version,
// which the deletion after the service's acceptance can no longer hit.
// Hidden on Linux; not one of the temporary names the scrap sweep removes.
constexpr std::string_view kSendingPrefix = ".kovalo-up-";

std::string SendingNameOf(const std::string& path) {
  const std::size_t sep = path.find_last_of(std::string{'/', platform::FolderSeparator()});
  const std::size_t name_at = sep == std::string::npos ? 0 : sep + 1;
  return path.substr(0, name_at) + std::string(kSendingPrefix) + path.substr(name_at);
}

std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
std::function<void(UploadStep, const std::string&)>& TheHook() {
  static std::function<void(UploadStep, const std::string&)> hook;
  return hook;
}
void Step(UploadStep step, const std::string& filename) {
  std::function<void(UploadStep, const std::string&)> hook;
  {
    std::lock_guard lock(HookMutex());
    hook = TheHook();
  }
  if (hook) hook(step, filename);
}

void UploadList(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const char* config_key,
                const std::string& was) {
  const std::vector<std::string> entries = EXPLODE(";", aConf->r(config_key, "").Text());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    UPLOAD_SUB(oDlg, drawingArea, entries[i], static_cast<int>(i + 1), was);
  }
}

// Files held back at earlier runs (still written, held open), by path, with
// the date and time the waiting began: the journal tells its beginning and
// its end, not every run in between.
struct Waiting {
  std::mutex mutex;
  std::map<std::string, std::string> since;
};
Waiting& TheWaiting() {
  static Waiting waiting;
  return waiting;
}

void StartWaiting(const std::string& filename, UploadWait why) {
  {
    std::lock_guard lock(TheWaiting().mutex);
    const platform::LocalDateTime now = platform::LocalNow();
    if (!TheWaiting()
             .since.try_emplace(filename, platform::DateText(now) + " " + platform::TimeText(now))
             .second)
      return;
  }
  JournalUploadWaits(filename, why);
}

// When the waiting began; empty when the file did not wait.
std::string StopWaiting(const std::string& filename) {
  std::lock_guard lock(TheWaiting().mutex);
  const auto it = TheWaiting().since.find(filename);
  if (it == TheWaiting().since.end()) return "";
  std::string since = std::move(it->second);
  TheWaiting().since.erase(it);
  return since;
}

// Two versions of a file told apart by their bytes, without keeping the
// first in memory beside its encoded copy: the length and a 64-bit FNV-1a
// digest of every byte, trailing and leading blanks included.
struct ContentPrint {
  std::uint64_t size = 0;
  std::uint64_t digest = 0;
  bool operator==(const ContentPrint&) const = default;
};
ContentPrint PrintOf(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return {bytes.size(), h};
}
std::optional<ContentPrint> PrintOfFile(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return std::nullopt;
  return PrintOf(bytes);
}

// The sending name back to the file's own, unless a newer file has taken
// that meanwhile: that one wins and goes at the next run, the older content
// goes. True when no sending copy is left.
bool GiveBack(const std::string& sending, const std::string& filename) {
  switch (platform::MoveFileNoReplace(sending, filename)) {
    case platform::MoveResult::kMoved:
    case platform::MoveResult::kSourceMissing:
      return true;
    case platform::MoveResult::kTargetExists:
      return EraseFileWithRetry(sending);
    case platform::MoveResult::kHeldOpen:
    case platform::MoveResult::kFailed:
      break;
  }
  return false;
}

// What an earlier run left under the sending name (it ended, or the agent
// was killed, before the file went or came back): put back, or dropped for
// a newer file, before the file is looked at.
void TakeBackLeftover(const std::string& sending, const std::string& filename) {
  if (!platform::FileExists(sending)) return;
  const platform::MoveResult moved = platform::MoveFileNoReplace(sending, filename);
  if (moved == platform::MoveResult::kMoved) {
    JournalUploadLeftover(filename, sending, true);
  } else if (moved == platform::MoveResult::kTargetExists && EraseFileWithRetry(sending)) {
    JournalUploadLeftover(filename, sending, false);
  }
}

// The file as it will be sent: read from the sending name (or the file
// itself where it cannot be renamed), unchanged over the read.
struct Snapshot {
  enum { kRead, kChanging, kUnreadable } state = kUnreadable;
  std::string dat;  // trimmed, as sent
  ContentPrint print;
};
Snapshot ReadUnchanged(const std::string& path) {
  Snapshot snap;
  const std::optional<platform::FileStamp> before = platform::StampOf(path);
  std::string bytes;
  if (!before || !platform::ReadWholeFile(path, bytes)) return snap;
  // A producer still writing through a handle it opened before the rename.
  if (platform::StampOf(path) != before || bytes.size() != before->size) {
    snap.state = Snapshot::kChanging;
    return snap;
  }
  snap.state = Snapshot::kRead;
  snap.print = PrintOf(bytes);
  snap.dat = AllTrim(bytes);
  return snap;
}

// What the folder work before sending found: the content to send, or why
// there is none this time.
struct Taken {
  bool send = false;
  bool renamed = false;
  Snapshot snap;
  std::string waited_since;
};

// The checks before sending, the rename and the read: on folders that may be
// remote, so on the folder thread (folder_work.h).
void TakeForSending(const std::string& filename, const std::string& sending_name, Taken& taken) {
  TakeBackLeftover(sending_name, filename);
  if (!platform::FileExists(filename)) {
    StopWaiting(filename);
    return;
  }
  const std::optional<std::uint64_t> size1 = platform::FileSize(filename);
  platform::Pause(kStabilityPause);
  const std::optional<std::uint64_t> size2 = platform::FileSize(filename);
  if (!size1 || !size2) return;
  if (*size1 != *size2) {
    StartWaiting(filename, UploadWait::kGrowing);
    return;
  }

  // Out of the producer's way before it is read. Where the folder allows no
  // rename, the file is sent where it stands and deleted only if its content
  // is still what was sent.
  switch (platform::MoveFileNoReplace(filename, sending_name)) {
    case platform::MoveResult::kMoved:
      taken.renamed = true;
      break;
    case platform::MoveResult::kHeldOpen:
      StartWaiting(filename, UploadWait::kHeldOpen);
      return;
    case platform::MoveResult::kSourceMissing:
    case platform::MoveResult::kTargetExists:  // a leftover that could not be put back
      return;
    case platform::MoveResult::kFailed:
      break;
  }
  const std::string& source = taken.renamed ? sending_name : filename;
  Step(UploadStep::kTaken, filename);

  taken.snap = ReadUnchanged(source);
  if (taken.snap.state != Snapshot::kRead || taken.snap.dat.empty()) {
    // Still being written, unreadable, or nothing to send: an empty file is
    // neither sent nor deleted.
    if (taken.renamed) GiveBack(sending_name, filename);
    if (taken.snap.state == Snapshot::kChanging) StartWaiting(filename, UploadWait::kGrowing);
    return;
  }
  taken.waited_since = StopWaiting(filename);
  taken.send = true;
}

// Set while the fault shown is only that the folder work was late: it ends
// once the folder work answers again, with a file to send or none (else the
// square would stay in the fault colour, and the exchange in the retry
// rhythm, until the next upload).
std::atomic<bool> upload_late{false};

// The upload folder did not answer within the folder work's limit.
void UploadFolderLate(const std::string& filename) {
  UPLOAD_OK = false;
  upload_late = true;
  const std::string meldung = "Fehler: der Ordner der Upload-Datei [" +
                              platform::LocalToAnsi(filename) +
                              "] antwortet nicht (Netzlaufwerk getrennt?); sie wird gesendet, "
                              "sobald er wieder antwortet";
  NotifyLikeServiceError(kUploadLateErrorId, meldung);
}

}  // namespace

void SetUploadStepHookForTesting(std::function<void(UploadStep, const std::string&)> hook) {
  std::lock_guard lock(HookMutex());
  TheHook() = std::move(hook);
}

void UPLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea) {
  UploadList(oDlg, drawingArea, "uploadfile", "agup");
  UploadList(oDlg, drawingArea, "uploadobjfile", "agobj");
}

void UPLOAD_SUB(platform::gui::Dialog* /*oDlg*/, DrawingArea* drawingArea,
                const std::string& filename, int fn, const std::string& was) {
  if (filename.empty()) return;
  const std::string sending_name = SendingNameOf(filename);
  const auto taken = std::make_shared<Taken>();
  if (!RunFolderWork(
          [filename, sending_name, taken] { TakeForSending(filename, sending_name, *taken); })) {
    UploadFolderLate(filename);
    FARBE_AKTIV(false, drawingArea);
    return;
  }
  if (upload_late.exchange(false)) UPLOAD_OK = true;
  if (!taken->send) return;
  const bool renamed = taken->renamed;
  const std::string& source = renamed ? sending_name : filename;
  Snapshot& snap = taken->snap;
  const std::string waited_since = taken->waited_since;
  const std::size_t le = snap.dat.size();

  const RequestIdentity who = TakeRequestIdentity();
  std::string txt = CommonRequestPart(was, who);
  // The path is a local name; the service reads its own code page.
  const std::string wire_name = platform::LocalToAnsi(filename);
  const std::string encoded_name = URL_ENCODE(wire_name);
  txt.reserve(txt.size() + 3 * le + encoded_name.size() + 96);
  txt += "&dat=";
  AppendUrlEncoded(txt, snap.dat);
  // The encoded body is three times the content at most; the content itself
  // is no longer needed.
  std::string().swap(snap.dat);
  txt += "&filename=" + encoded_name;
  txt += "&nr=" + std::to_string(fn);
  txt += "&len=" + std::to_string(le);
  txt += "&id=" + IDENTIFIKATION();

  FARBE_AKTIV(true, drawingArea);
  std::string rx = PostRequest(txt);
  const AssocRef oRX = QUERY_DECODE(rx);

  std::vector<std::string> refusals;  // for the journal: the service's words first
  for (const std::string& zeile : SPLIT(AnswerField(*oRX, "errors", ""), "\n")) {
    if (zeile.empty()) continue;
    const ErrorLine line = SplitErrorLine(zeile);
    if (!line.text.empty()) refusals.push_back(line.text);
    const Value seen = AKN_ERRORS->r(line.id);
    if (seen.IsNil() || (seen.IsText() && seen.Text().empty()) || FEHLER_WIEDERHOLT_ANZEIGEN) {
      MELDUNGSTEXT += platform::ConvToOemCP(line.text) + kCrLf;
      AKN_ERRORS->s(line.id, NowTimeText());
    }
  }
  const std::string msg = AnswerField(*oRX, "msg", "");
  if (!msg.empty() && INFO_ANZEIGEN) MELDUNGSTEXT += platform::ConvToOemCP(msg) + kCrLf;

  rx += LogTimeBlock();
  rx += "Dekodierte Daten:" + kCrLf;
  oRX->dump(rx);

  bool ok = true;
  // The answer block holds the answer or exactly "keine Verbindung"; why
  // none came is a line of its own.
  if (!SERVER_OK) rx += "Fehler: " + NoAnswerLine() + kCrLf;
  const std::string answer_agent = AnswerField(*oRX, "agent", "?");
  if (who.agent != answer_agent) {
    ok = false;
    rx += "Fehler: [" + who.agent + "] != [" + answer_agent + "]" + kCrLf;
    refusals.push_back("[" + who.agent + "] != [" + answer_agent + "]");
  }
  const std::string answer_serial = AnswerField(*oRX, "serial", "?");
  if (who.serial != answer_serial) {
    ok = false;
    rx += "Fehler: [" + who.serial + "] != [" + answer_serial + "]" + kCrLf;
    refusals.push_back("[" + who.serial + "] != [" + answer_serial + "]");
  }
  if (AnswerField(*oRX, "ok", "false") == "false") {
    ok = false;
    rx += "Server meldet Fehler" + kCrLf;
    refusals.push_back("Server meldet Fehler");
  }

  SentOutcome outcome = !SERVER_OK ? SentOutcome::kNoAnswer
                        : ok       ? SentOutcome::kAccepted
                                   : SentOutcome::kRefused;
  bool keep_sent = !ok;  // the content sent stays for the next attempt
  if (ok) Step(UploadStep::kAccepted, filename);
  // What comes of the file, on the folder thread like its taking.
  struct After {
    bool same = false;
    bool newer = false;
    bool erased = false;
    bool given_back = true;
  };
  const auto after = std::make_shared<After>();
  const ContentPrint print = snap.print;
  const bool accepted = ok;
  const bool in_time = RunFolderWork(
      [after, accepted, renamed, print, source = std::string(source), filename, sending_name] {
        if (accepted) {
          // Only the very bytes that the service accepted may go: a producer
          // that still held the file open may have written on since it was read.
          after->same = PrintOfFile(source) == print;
          after->newer = renamed && platform::FileExists(filename);
          if (after->same) after->erased = EraseFileWithRetry(source);
        }
        const bool keep = !accepted || !after->same || !after->erased;
        if (renamed && keep) after->given_back = GiveBack(sending_name, filename);
      });
  if (!in_time) {
    // What became of the file is the folder thread's, and the next run's.
    rx += "Fehler: der Ordner von [" + wire_name + "] antwortet nicht" + kCrLf;
    ok = false;
    outcome = SentOutcome::kNotErased;
    keep_sent = true;
  } else if (ok) {
    if (!after->same) {
      keep_sent = true;
      outcome = SentOutcome::kChangedInFlight;
    } else if (!after->erased) {
      rx += "Fehler: [" + wire_name + "] konnte nicht gel\xF6scht werden" + kCrLf;
      ok = false;
      keep_sent = true;
      outcome = SentOutcome::kNotErased;
    } else if (after->newer) {
      outcome = SentOutcome::kChangedInFlight;
    }
    if (outcome == SentOutcome::kChangedInFlight) {
      rx += "Hinweis: [" + wire_name +
            "] wurde w\xE4hrend der \xDC"
            "bertragung ge\xE4ndert und bleibt f\xFCr den "
            "n\xE4"
            "chsten Lauf liegen" +
            kCrLf;
    }
  }
  if (in_time && renamed && keep_sent && !after->given_back) {
    rx += "Fehler: [" + wire_name + "] liegt noch als [" + platform::LocalToAnsi(sending_name) +
          "] und wird beim n\xE4"
          "chsten Lauf zur\xFC"
          "ckbenannt" +
          kCrLf;
  }

  UPLOAD_OK = ok;
  FARBE_AKTIV(false, drawingArea);
  WriteExchangeLog(FILEPATH + "upload.log", std::move(txt), who.key, std::move(rx));
  JournalSent(filename, le, outcome, refusals, waited_since);
}

}  // namespace kovalo
