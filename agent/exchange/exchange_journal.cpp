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
    if (!out.empty()) out += "; ";
    out += part;
  }
  return out;
}

std::string Bracketed(const std::string& local) {
  return "[" + platform::LocalToAnsi(local) + "]";
}

std::string NameAndBytes(const std::string& ansi_name, std::uint64_t bytes) {
  return "[" + ansi_name + "], " + std::to_string(bytes) + " Bytes";
}

}  // namespace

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
  for (std::size_t i = 0; i < files.size() && i < stored.each.size(); ++i) {
    const ReceivedNote& file = files[i];
    const std::string stored_name = platform::LocalToAnsi(file.name);
    std::string what = "empfangen: " + NameAndBytes(stored_name, file.bytes);
    if (stored_name != file.received) what += " (vom Dienst: [" + file.received + "])";
    switch (stored.each[i]) {
      case StoreResult::Where::kDownloads:
        what += ", gespeichert in " + Bracketed(downloads);
        break;
      case StoreResult::Where::kHolding:
        what +=
            ", zur\xFC"
            "ckgehalten in " +
            Bracketed(holding) + ": der Download-Ordner " + Bracketed(downloads) +
            " nahm sie nicht auf" + (stored.cause.empty() ? "" : " (" + stored.cause + ")");
        break;
      case StoreResult::Where::kNowhere:
        what += ", wartet im Eingang: weder in " + Bracketed(downloads) + " noch in " +
                Bracketed(holding) + " zu speichern" +
                (stored.cause.empty() ? "" : " (" + stored.cause + ")");
        break;
    }
    Journal(JournalTopic::kDownload, what);
  }
}

void JournalDownloadFailed(bool answered, const std::vector<std::string>& failures) {
  if (!answered) {
    Journal(JournalTopic::kDownload, NoAnswerLine());
  } else if (!failures.empty()) {
    Journal(JournalTopic::kDownload, "Fehler: " + WithoutKey(Joined(failures)));
  }
}

void JournalSent(const std::string& ansi_name, std::uint64_t bytes, SentOutcome outcome,
                 const std::vector<std::string>& refusals, const std::string& waited_since) {
  std::string line = "gesendet: " + NameAndBytes(ansi_name, bytes) + ", ";
  switch (outcome) {
    case SentOutcome::kAccepted:
      line += "angenommen";
      break;
    case SentOutcome::kChangedInFlight:
      line +=
          "angenommen, bleibt aber liegen: w\xE4hrend der \xDC"
          "bertragung ge\xE4ndert";
      break;
    case SentOutcome::kNotErased:
      line += "angenommen, konnte aber nicht gel\xF6scht werden und wird erneut gesendet";
      break;
    case SentOutcome::kRefused:
      line += "abgelehnt: " + WithoutKey(Joined(refusals));
      break;
    case SentOutcome::kNoAnswer:
      line += NoAnswerLine() + "; bleibt liegen";
      break;
  }
  if (!waited_since.empty()) line += "; wartete seit " + waited_since;
  Journal(JournalTopic::kUpload, line);
}

void JournalUploadWaits(const std::string& ansi_name, UploadWait why) {
  std::string line = "wartet: [" + ansi_name + "] ";
  switch (why) {
    case UploadWait::kGrowing:
      line +=
          "wird noch geschrieben; sie wird gesendet, sobald ihre Gr\xF6\xDF"
          "e stehen bleibt";
      break;
    case UploadWait::kHeldOpen:
      line +=
          "ist von einem anderen Programm ge\xF6"
          "ffnet; sie wird gesendet, sobald es sie freigibt";
      break;
  }
  Journal(JournalTopic::kUpload, line);
}

void JournalUploadLeftover(const std::string& ansi_name, const std::string& ansi_sending_name,
                           bool put_back) {
  Journal(JournalTopic::kUpload,
          put_back ? "wiederhergestellt: [" + ansi_sending_name +
                         "] war beim Senden liegen "
                         "geblieben und hei\xDFt wieder [" +
                         ansi_name + "]; sie wird erneut gesendet"
                   : "verworfen: [" + ansi_sending_name + "] war beim Senden liegen geblieben; [" +
                         ansi_name + "] ist inzwischen neu geschrieben und wird gesendet");
}

}  // namespace kovalo
