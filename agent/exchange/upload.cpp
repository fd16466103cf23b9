#include "agent/exchange/upload.h"

#include <optional>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/exchange_journal.h"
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

void UploadList(platform::gui::Dialog* oDlg, DrawingArea* drawingArea, const char* config_key,
                const std::string& was) {
  const std::vector<std::string> entries = EXPLODE(";", aConf->r(config_key, "").Text());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    UPLOAD_SUB(oDlg, drawingArea, entries[i], static_cast<int>(i + 1), was);
  }
}

// The content to send and what it looked like on disk when it was read.
struct Snapshot {
  std::string dat;
  platform::FileStamp stamp;
};

// Reads a file whose size stayed the same over the pause; nothing while it
// is still being written (also when it changes under the read itself).
std::optional<Snapshot> ReadStableFile(const std::string& filename) {
  const std::optional<std::uint64_t> size1 = platform::FileSize(filename);
  platform::Pause(kStabilityPause);
  const std::optional<platform::FileStamp> before = platform::StampOf(filename);
  if (!size1 || !before || *size1 != before->size) return std::nullopt;
  Snapshot snap{MyReadFile(filename), *before};
  if (platform::StampOf(filename) != before) return std::nullopt;
  return snap;
}

}  // namespace

void UPLOAD(platform::gui::Dialog* oDlg, DrawingArea* drawingArea) {
  UploadList(oDlg, drawingArea, "uploadfile", "agup");
  UploadList(oDlg, drawingArea, "uploadobjfile", "agobj");
}

void UPLOAD_SUB(platform::gui::Dialog* /*oDlg*/, DrawingArea* drawingArea,
                const std::string& filename, int fn, const std::string& was) {
  if (filename.empty() || !platform::FileExists(filename)) return;
  std::optional<Snapshot> snap = ReadStableFile(filename);
  if (!snap) return;
  const std::size_t le = snap->dat.size();
  if (le < 1) return;

  const RequestIdentity who = TakeRequestIdentity();
  std::string txt = CommonRequestPart(was, who);
  // The path is a local name; the service reads its own code page.
  const std::string wire_name = platform::LocalToAnsi(filename);
  const std::string encoded_name = URL_ENCODE(wire_name);
  txt.reserve(txt.size() + 3 * le + encoded_name.size() + 96);
  txt += "&dat=";
  AppendUrlEncoded(txt, snap->dat);
  // The encoded body is three times the content at most; the content itself
  // is no longer needed.
  std::string().swap(snap->dat);
  txt += "&filename=" + encoded_name;
  txt += "&nr=" + std::to_string(fn);
  txt += "&len=" + std::to_string(le);
  txt += "&id=" + IDENTIFIKATION();

  FARBE_AKTIV(true, drawingArea);
  std::string rx = PostRequest(txt);
  const AssocRef oRX = QUERY_DECODE(rx);
  if (!SERVER_OK) rx += kCrLf + NoAnswerLine();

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
  if (ok) {
    // The producer may have written a new file while the old content was in
    // flight: only the content that was sent may go.
    if (platform::StampOf(filename) != snap->stamp) {
      rx += "Hinweis: [" + wire_name +
            "] wurde w\xE4hrend der \xDC"
            "bertragung ge\xE4ndert und bleibt f\xFCr den "
            "n\xE4"
            "chsten Lauf liegen" +
            kCrLf;
      outcome = SentOutcome::kChangedInFlight;
    } else if (!platform::EraseFile(filename)) {
      rx += "Fehler: [" + wire_name + "] konnte nicht gel\xF6scht werden" + kCrLf;
      ok = false;
      outcome = SentOutcome::kNotErased;
    }
  }

  UPLOAD_OK = ok;
  FARBE_AKTIV(false, drawingArea);
  WriteExchangeLog(FILEPATH + "upload.log", std::move(txt), who.key, std::move(rx));
  JournalSent(wire_name, le, outcome, refusals);
}

}  // namespace kovalo
