// Small pieces both exchange cycles use on an answer and its log.
#pragma once

#include <string>

#include "agent/foundation/assoc.h"

namespace kovalo {

inline const std::string kCrLf = "\r\n";

// A text field of the decoded answer; `def` when it is missing or is not a
// text (a bracketed name in the answer makes it a container).
std::string AnswerField(const Assoc& oRX, const std::string& name, const std::string& def);

// The number at the start of a text, as the platform's VAL reads it:
// optional blanks, sign, digits, fraction; 0 when there is none.
double Val(const std::string& text);

// "id=text" of one error line: the id and the text between the first and the
// second "=" (empty when the line holds no "=").
struct ErrorLine {
  std::string id;
  std::string text;
};
ErrorLine SplitErrorLine(const std::string& zeile);

// The lines behind the answer in a log: CR LF, 35 dashes, CR LF and
// "Zeit:" + date + " " + time + CR LF.
std::string LogTimeBlock();

// The time text (hh:mm:ss) recorded for an acknowledged error.
std::string NowTimeText();

// A text of the agent's own (service code page) for the notification box,
// shown like a service error of that id: once, or every time when errors are
// to be shown again ("Fehler wiederholt anzeigen").
void NotifyLikeServiceError(const char* id, const std::string& meldung);

// Writes an exchange log: "Frage:", the request with the key masked,
// "Antwort:", then `answer_part`. Consumes both texts to spare a copy of a
// large upload or a large answer.
void WriteExchangeLog(const std::string& path, std::string&& request, const std::string& key,
                      std::string&& answer_part);

}  // namespace kovalo
