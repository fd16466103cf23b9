#include "agent/exchange/answer.h"

#include <cstdlib>

#include "agent/exchange/envelope.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace kovalo {

std::string AnswerField(const Assoc& oRX, const std::string& name, const std::string& def) {
  const Value v = oRX.r(name, def);
  return v.IsText() ? v.Text() : def;
}

// " -12.5kg" gives -12.5, ".5" gives 0.5 and "1e3" gives 1, since the exponent is not read.
double Val(const std::string& text) {
  // strtod would also read hexadecimal numbers, "inf" and "nan"; VAL reads
  // decimal digits only.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number += text[i++];
      digits = true;
    }
  }
  // Without a digit, as in "-" or ".", the result is 0.
  return digits ? std::strtod(number.c_str(), nullptr) : 0.0;
}

ErrorLine SplitErrorLine(const std::string& zeile) {
  std::vector<std::string> z_arr = SPLIT(zeile, "=");
  // The extra empty element makes z_arr[1] exist when SPLIT gives a single piece: "17" becomes id
  // "17" with an empty text.
  z_arr.emplace_back();
  return {z_arr[0], z_arr[1]};
}

std::string NowTimeText() {
  return platform::TimeText(platform::LocalNow());
}

void NotifyLikeServiceError(const char* id, const std::string& meldung) {
  const Value seen = AKN_ERRORS->r(id, "");
  if ((seen.IsText() && seen.Text().empty()) || FEHLER_WIEDERHOLT_ANZEIGEN) {
    MELDUNGSTEXT += platform::ConvToOemCP(meldung) + kCrLf;
    AKN_ERRORS->s(id, NowTimeText());
  }
}

std::string LogTimeBlock() {
  // One clock reading serves both date and time, so the two cannot fall on different sides of
  // midnight.
  const platform::LocalDateTime now = platform::LocalNow();
  return kCrLf + std::string(35, '-') + kCrLf + "Zeit:" + platform::DateText(now) + " " +
         platform::TimeText(now) + kCrLf;
}

void WriteExchangeLog(const std::string& path, std::string&& request, const std::string& key,
                      std::string&& answer_part) {
  // Has to come before the joining, while the request still stands alone.
  MaskKeyInPlace(request, key);
  static const std::string kHead = "Frage:" + kCrLf;
  static const std::string kMiddle = kCrLf + "Antwort:" + kCrLf;
  // The log is built in the larger of the two texts (a large upload or a
  // large answer), so that it is never copied whole.
  std::string log;
  if (request.size() >= answer_part.size()) {
    log = std::move(request);
    // With room for all four parts reserved, the insert and both appends work in place without
    // another reallocation.
    log.reserve(log.size() + kHead.size() + kMiddle.size() + answer_part.size());
    log.insert(0, kHead);
    log += kMiddle;
    log += answer_part;
  } else {
    log = std::move(answer_part);
    log.insert(0, kHead + request + kMiddle);
  }
  MyWriteFile(path, log);
}

}  // namespace kovalo
