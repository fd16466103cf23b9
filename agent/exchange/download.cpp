#include "agent/exchange/download.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/status_colour.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {
constexpr std::int64_t kSpacingSeconds = 15;
}  // namespace

bool IsPlainFileName(const std::string& name) {
  // A NUL byte would cut the name short on its way to the system.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

int FILES_IN_DOWNLOAD() {
  const std::string downloads = aConf->r("downloads", FILEPATH).Text();
  if (downloads.empty()) return 0;
  const std::vector<std::string> names = platform::ListFolder(downloads);
  return static_cast<int>(std::count_if(names.begin(), names.end(),
                                        [](const std::string& n) { return !n.starts_with("."); }));
}

void DOWNLOAD(platform::gui::Dialog* /*oDlg*/, DrawingArea* drawingArea,
              const std::string& serial) {
  AssocRef err_arr = Assoc::New();
  const std::string downloads = aConf->r("downloads", FILEPATH).Text();
  if (downloads.empty()) return;

  const std::int64_t jetzt = std::stoll(TIMESTAMP());
  if (std::llabs(jetzt - LAST_DOWNLOAD) < kSpacingSeconds) return;
  LAST_DOWNLOAD = jetzt;

  const std::string key = aConf->r("key", "").Text();
  const std::string agent = aConf->r("agent", "1").Text();
  std::string txt = CommonRequestPart("agdn") + "&unread=" + std::to_string(FILES_IN_DOWNLOAD());

  FARBE_AKTIV(true, drawingArea);
  std::string rx = PostRequest(txt);
  const AssocRef oRX = QUERY_DECODE(rx);
  rx += LogTimeBlock();
  rx += oRX->dump();

  bool ok = true;
  // Non-exact comparison: the local value matches when it begins with the
  // answer's value.
  const std::string answer_agent = AnswerField(*oRX, "agent", "?");
  if (!agent.starts_with(answer_agent)) {
    ok = false;
    rx += "Fehler: [" + agent + "] ist != [" + answer_agent + "]" + kCrLf;
  }
  const std::string answer_serial = AnswerField(*oRX, "serial", "?");
  if (!serial.starts_with(answer_serial)) {
    ok = false;
    rx += "Fehler: [" + serial + "] ist != [" + answer_serial + "]" + kCrLf;
  }

  for (const std::string& zeile : SPLIT(AnswerField(*oRX, "errors", ""), "\n")) {
    if (zeile.empty()) continue;
    const ErrorLine line = SplitErrorLine(zeile);
    err_arr->s(line.id, line.text);
    const Value seen = AKN_ERRORS->r(line.id, "");
    if ((seen.IsText() && seen.Text().empty()) || FEHLER_WIEDERHOLT_ANZEIGEN) {
      MELDUNGSTEXT += platform::AnsiToOem(line.text);
      ok = false;
      AKN_ERRORS->s(line.id, NowTimeText());
    }
  }
  rx += kCrLf + kCrLf + "ERRORS:" + err_arr->dump() + kCrLf + kCrLf + kCrLf +
        "GELESEN:" + AKN_ERRORS->dump() + kCrLf;

  DOWNLOAD_OK = ok;
  FARBE_AKTIV(false, drawingArea);
  WriteExchangeLog(FILEPATH + "download.log", std::move(txt), key, rx);

  WriteReceivedFiles(*oRX, downloads);
}

void WriteReceivedFiles(const Assoc& oRX, const std::string& downloads) {
  const double files = Val(AnswerField(oRX, "files", "0"));
  if (files < 1) return;
  // Every file of a real answer brings at least one entry; a count beyond
  // the answer's entries would only write placeholder files.
  const int count = static_cast<int>(std::min<double>(std::floor(files), oRX.len()));
  std::vector<std::pair<std::string, std::string>> received;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    const std::string dateiname = AnswerField(oRX, "file" + n, "file" + n);
    if (!IsPlainFileName(dateiname)) continue;
    received.emplace_back(downloads + dateiname,
                          AnswerField(oRX, "txt" + n, "txt" + n + " wurde nicht empfangen"));
  }
  // Written as a whole each, and flushed to disk together.
  platform::ReplaceFilesWhole(received);
}

}  // namespace kovalo
