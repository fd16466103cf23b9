// The request envelope: check value, timestamp, identification, the common
// fields, the transfer and the missing-answer rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovalo {

// Standard CRC-32 of the text up to its first zero byte, signed; with
// `bits` > 32 a negative result is made unsigned.
std::int64_t CRC32(std::string_view cString, int bits = 32);
// Local wall-clock seconds since 1 January 1970, as text.
std::string TIMESTAMP();
// CRC32(COMPUTERNAME + "-" + PROCESSOR_REVISION) as text; either one unset
// or empty is taken from the system (the host name, the processor's model and
// stepping).
std::string IDENTIFIKATION();
// CRC32(key + check suffix) as text.
std::string CheckValue(const std::string& key);

// https://<service host>/key20.php (KOVALO_SERVICE_URL may replace it).
std::string ExchangeEndpoint();

// Who asks, as one request sends it: the key and the agent number read once
// from aConf and turned into the service's code page, and the customer
// number of that very key. One request uses one of these for its envelope,
// the masking of the key in its log and the check of the answer, so a save
// in the settings window never mixes an old and a new key in one exchange.
struct RequestIdentity {
  std::string key;
  std::string agent;
  std::string serial;
};
RequestIdentity TakeRequestIdentity();

// "anf=<kind>&oldkey=..&[test=ja&]ver=3.0.0&chk=..&tim=..&agent=..".
std::string CommonRequestPart(const std::string& kind, const RequestIdentity& who);

// Posts `txt` with the configured pport and proxy; sets SERVER_OK and
// NO_ANSWER_REASON; returns the answer or "keine Verbindung".
// With `partial`, what arrived of an answer that did not end cleanly goes
// there (empty otherwise).
std::string PostRequest(const std::string& txt, std::string* partial = nullptr);
// "keine Antwort: " + why the last request brought none, for the logs.
std::string NoAnswerLine();

// The request text for a log: the value of oldkey replaced by asterisks, one
// per character of the key. Changes `txt` in place.
void MaskKeyInPlace(std::string& txt, const std::string& key);

}  // namespace kovalo
