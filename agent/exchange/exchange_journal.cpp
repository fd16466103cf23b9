#include "agent/exchange/exchange_journal.h"

#include <algorithm>

#include "agent/exchange/envelope.h"
#include "agent/state/journal.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

namespace {

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    // The test looks at the text so far, so empty parts at the front add no separator: "", "a",
    // "b" gives "a; b".
    if (!out.empty()) out += "; ";
    out += part;
  }
  return out;
}

// The journal is UTF-8: local names go in as they are, the program's and
// the service's texts through this.
std::string U(const std::string& ansi) {
  return platform::AnsiToLocal(ansi);
}

std::string Bracketed(const std::string& local) {
  return "[" + local + "]";
}

std::string NameAndBytes(const std::string& local_name, std::uint64_t bytes) {
  return "[" + local_name + "], " + std::to_string(bytes) + " Bytes";
}

}  // namespace

// Keeps names and sizes but not contents, because storing the files moves the contents away before
// the journal line is written.
std::vector<ReceivedNote> NotesOf(const ReceivedFiles& received) {
  std::vector<ReceivedNote> notes;
  notes.reserve(received.size());
  for (const ReceivedFile& file : received) {
    notes.push_back({file.name, file.received, file.content.size()});
  }
  return notes;
}

void JournalReceived(const std::vector<ReceivedNote>& files, const StoreResult& stored,
                     const std::string& downloads, const std::string& holding) {
  std::vector<std::string> lines;
  lines.reserve(files.size());
  for (std::size_t i = 0; i < files.size() && i < stored.each.size(); ++i) {
    const ReceivedNote& file = files[i];
    const std::string stored_name = platform::LocalToAnsi(file.name);
    std::string what = "empfangen: " + NameAndBytes(file.name, file.bytes);
    if (stored_name != file.received) what += " (vom Dienst: [" + U(file.received) + "])";
    switch (stored.each[i]) {
      case StoreResult::Where::kDownloads:
        what += ", gespeichert in " + Bracketed(downloads);
        break;
      case StoreResult::Where::kHolding:
        what += U(", zur\xFC"
                  "ckgehalten in ") +
                Bracketed(holding) + ": der Download-Ordner " + Bracketed(downloads) +
                " nahm sie nicht auf" + (stored.cause.empty() ? "" : " (" + U(stored.cause) + ")");
        break;
      case StoreResult::Where::kNowhere:
        what += ", wartet im Eingang: weder in " + Bracketed(downloads) + " noch in " +
                Bracketed(holding) + " zu speichern" +
                (stored.cause.empty() ? "" : " (" + U(stored.cause) + ")");
        break;
    }
    lines.push_back(std::move(what));
  }
  JournalLocal(JournalTopic::kDownload, lines);
}

void JournalDownloadFailed(bool answered, const std::vector<std::string>& failures) {
  if (!answered) {
    Journal(JournalTopic::kDownload, NoAnswerLine());
  } else if (!failures.empty()) {
    Journal(JournalTopic::kDownload, "Fehler: " + WithoutKey(Joined(failures)));
  }
}

void JournalSent(const std::string& local_name, std::uint64_t bytes, SentOutcome outcome,
                 const std::vector<std::string>& refusals, const std::string& waited_since) {
  std::string line;
  switch (outcome) {
    case SentOutcome::kAccepted:
      line = "angenommen";
      break;
    case SentOutcome::kChangedInFlight:
      line =
          "angenommen, bleibt aber liegen: w\xE4hrend der \xDC"
          "bertragung ge\xE4ndert";
      break;
    case SentOutcome::kNotErased:
      line = "angenommen, konnte aber nicht gel\xF6scht werden und wird erneut gesendet";
      break;
    case SentOutcome::kRefused:
      line = "abgelehnt: " + WithoutKey(Joined(refusals));
      break;
    case SentOutcome::kNoAnswer:
      line = NoAnswerLine() + "; bleibt liegen";
      break;
  }
  if (!waited_since.empty()) line += "; wartete seit " + waited_since;
  JournalLocal(JournalTopic::kUpload,
               "gesendet: " + NameAndBytes(local_name, bytes) + ", " + U(line));
}

void JournalUploadWaits(const std::string& local_name, UploadWait why) {
  std::string line;
  switch (why) {
    case UploadWait::kGrowing:
      line =
          "wird noch geschrieben; sie wird gesendet, sobald ihre Gr\xF6\xDF"
          "e stehen bleibt";
      break;
    case UploadWait::kHeldOpen:
      line =
          "ist von einem anderen Programm ge\xF6"
          "ffnet; sie wird gesendet, sobald es sie freigibt";
      break;
  }
  JournalLocal(JournalTopic::kUpload, "wartet: " + Bracketed(local_name) + " " + U(line));
}

void JournalUploadLeftover(const std::string& local_name, const std::string& local_sending_name,
                           bool put_back) {
  JournalLocal(JournalTopic::kUpload,
               put_back ? "wiederhergestellt: " + Bracketed(local_sending_name) +
                              " war beim Senden liegen geblieben und " + U("hei\xDF") +
                              "t wieder " + Bracketed(local_name) + "; sie wird erneut gesendet"
                        : "verworfen: " + Bracketed(local_sending_name) +
                              " war beim Senden liegen geblieben; " + Bracketed(local_name) +
                              " ist inzwischen neu geschrieben und wird gesendet");
}

}  // namespace kovalo
