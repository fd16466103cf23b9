#include "agent/exchange/envelope.h"

#include <optional>

#include "agent/exchange/no_answer_notice.h"
#include "agent/state/config_file.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/service_address.h"
#include "platform/transfer.h"

namespace kovalo {

namespace {

std::optional<std::string> OptionalSetting(const char* name) {
  const Value v = aConf->r(name);
  // An unset setting gives nothing, while one set to empty text still arrives as an empty string.
  if (v.IsNil()) return std::nullopt;
  return v.Text();
}

}  // namespace

std::string ExchangeEndpoint() {
  return platform::ServiceAddress("https", "/key20.php");
}

RequestIdentity TakeRequestIdentity() {
  RequestIdentity who;
  who.key = platform::LocalToAnsi(aConf->r("key", "").Text());
  who.agent = platform::LocalToAnsi(aConf->r("agent", "1").Text());
  who.serial = SerialOf(who.key);
  return who;
}

std::string CommonRequestPart(const std::string& kind, const RequestIdentity& who) {
  std::string txt = "anf=" + kind;
  txt += "&oldkey=" + who.key;
  if (TESTBETRIEB) txt += "&test=ja";
  txt += "&ver=3.0.0";
  txt += "&chk=" + CheckValue(who.key);
  txt += "&tim=" + TIMESTAMP();
  txt += "&agent=" + who.agent;
  return txt;
}

std::string PostRequest(const std::string& txt, std::string* partial) {
  const std::optional<std::string> proxy = OptionalSetting("proxy");
  platform::TransferResult result =
      platform::Transfer(ExchangeEndpoint(), OptionalSetting("pport"), proxy, "POST", txt);
  NO_ANSWER_REASON.Set(platform::NoAnswerText(result));
  NoteNoAnswer(result, proxy && !proxy->empty());
  SERVER_OK = result.body.has_value();
  if (partial != nullptr) *partial = std::move(result.partial);
  if (!result.body) return "keine Verbindung";
  return std::move(*result.body);
}

std::string NoAnswerLine() {
  return "keine Antwort: " + NO_ANSWER_REASON.Get();
}

void MaskKeyInPlace(std::string& txt, const std::string& key) {
  static const std::string kField = "&oldkey=";
  const std::size_t at = txt.find(kField);
  if (at == std::string::npos) return;
  // The length comes from the key, not from the next "&", so it must be the key the request was
  // built with: "&oldkey=AB12&ver" becomes "&oldkey=****&ver".
  txt.replace(at + kField.size(), key.size(), key.size(), '*');
}

}  // namespace kovalo
