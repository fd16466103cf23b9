// Tells the user, in the notification box, why no answer came when only they
// or their administrator can mend it: a proxy that wants other credentials, a
// certificate this computer refuses, this computer's clock. Everything else
// (no network, a service that is down) mends itself or is the vendor's
// business, and only the logs, the journal and the square say it.
#pragma once

#include <string>

#include "platform/transfer.h"

namespace kovalo {

// The words for the box (service code page, lines separated by CR LF), or
// the empty text when the reason is none the user can mend.
// `proxy_configured`: config.ini names a proxy, so its credentials are there.
std::string MendableNoAnswerText(const platform::TransferResult& result, bool proxy_configured);

// Called after every transfer of the exchange (timer thread): appends the
// words to MELDUNGSTEXT the first time a mendable reason comes and again only
// when another one follows; an answer forgets the reason told, so that the
// same fault coming back later is told again.
void NoteNoAnswer(const platform::TransferResult& result, bool proxy_configured);

// Forgets the reason told (tests).
void ForgetToldNoAnswer();

}  // namespace kovalo
