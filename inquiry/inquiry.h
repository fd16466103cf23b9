// The inquiry itself, in the library's own terms: texts in, answer out.
#pragma once

#include <string>

namespace kovalo::inquiry {

// The request body: the four fields in their fixed order, values as given.
std::string InquiryBody(const std::string& obj, const std::string& von, const std::string& bis,
                        const std::string& vorgang);

// Posts the body to the inquiry endpoint and returns the answer body as
// received, or "Keine Verbindung" when no answer arrived: none at all, one
// with a status outside 200-299, one of more than 16 MiB, or none within
// 15 seconds of the call.
std::string Inquire(const std::string& obj, const std::string& von, const std::string& bis,
                    const std::string& vorgang);

}  // namespace kovalo::inquiry
