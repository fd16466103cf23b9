#include "agent/exchange/no_answer_notice.h"

#include <mutex>

#include "agent/state/state.h"
#include "platform/codepage.h"

namespace kovalo {

namespace {

const std::string kCrLf = "\r\n";

// What was said last; the empty text when nothing waits to be mended.
struct ToldReason {
  std::mutex mutex;
  std::string text;  // guarded by mutex
};
ToldReason& Told() {
  static ToldReason told;
  return told;
}

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + kCrLf;
  return text;
}

}  // namespace

std::string MendableNoAnswerText(const platform::TransferResult& result, bool proxy_configured) {
  using platform::NoAnswer;
  switch (result.reason) {
    case NoAnswer::kProxyRefused:
      // Any other refusal of a proxy (a 502 or 503 for a service it cannot
      // reach) is no question of credentials.
      if (result.http_status != 407) return "";
      if (proxy_configured) {
        return Lines(
            {"Keine Verbindung zum Dienst: der Proxy verlangt eine Anmeldung oder lehnt "
             "sie ab (HTTP-Status 407).",
             "Bitte Benutzername und Kennwort in der Zeile proxy der Datei config.ini "
             "im Daten Ordner pr\xFC"
             "fen",
             "(Form: proxy = http://benutzer:kennwort@host:port) oder den Administrator "
             "fragen."});
      }
      return Lines(
          {"Keine Verbindung zum Dienst: der Proxy verlangt eine Anmeldung oder lehnt "
           "sie ab (HTTP-Status 407).",
           "Bitte den Administrator fragen, ob dieser Benutzer den Proxy nutzen darf;",
           "Benutzername und Kennwort k\xF6nnen auch in config.ini stehen: "
           "proxy = http://benutzer:kennwort@host:port"});
    case NoAnswer::kCertificateUntrusted:
      return Lines(
          {"Keine sichere Verbindung zum Dienst: dieser Computer vertraut dem Zertifikat "
           "des Dienstes nicht.",
           "Oft pr\xFC"
           "ft ein Virenschutzprogramm oder ein Proxy verschl\xFCsselte Verbindungen "
           "mit einem eigenen Zertifikat,",
           "oder die Stammzertifikate dieses Computers sind veraltet: bitte den "
           "Administrator fragen."});
    case NoAnswer::kCertificateExpired:
      return Lines(
          {"Keine sichere Verbindung zum Dienst: das Zertifikat des Dienstes ist "
           "abgelaufen oder noch nicht g\xFCltig.",
           "Bitte Datum und Uhrzeit dieses Computers pr\xFC"
           "fen; stimmen sie, bitte den Support verst\xE4ndigen."});
    case NoAnswer::kCertificateOtherHost:
      return Lines(
          {"Keine sichere Verbindung zum Dienst: das Zertifikat geh\xF6rt zu einem "
           "anderen Server.",
           "Oft steht ein Proxy, ein Virenschutzprogramm oder die Anmeldeseite eines "
           "WLANs dazwischen:",
           "bitte die Anmeldung im WLAN und die Proxy-Einstellungen pr\xFC"
           "fen oder den Administrator fragen."});
    case NoAnswer::kClockOff:
      return Lines({"Keine sichere Verbindung zum Dienst: die Uhrzeit dieses Computers ist falsch.",
                    "Bitte Datum, Uhrzeit und Zeitzone dieses Computers pr\xFC"
                    "fen und richtig stellen."});
    default:
      return "";
  }
}

void NoteNoAnswer(const platform::TransferResult& result, bool proxy_configured) {
  ToldReason& told = Told();
  std::lock_guard lock(told.mutex);
  if (result.reason == platform::NoAnswer::kNone) {
    told.text.clear();
    return;
  }
  const std::string text = MendableNoAnswerText(result, proxy_configured);
  // A fault that mends itself (the network gone for a while) in between
  // says nothing new about the one told.
  if (text.empty() || text == told.text) return;
  told.text = text;
  MELDUNGSTEXT += platform::ConvToOemCP(text);
}

void ForgetToldNoAnswer() {
  ToldReason& told = Told();
  std::lock_guard lock(told.mutex);
  told.text.clear();
}

}  // namespace kovalo
