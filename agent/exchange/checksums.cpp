#include <optional>
#include <string>

#include "agent/exchange/envelope.h"
#include "agent/state/read_env.h"
#include "platform/checksum.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/machine.h"

namespace kovalo {

namespace {

// Days from 1 January 1970 to the given calendar date (proleptic Gregorian);
// negative before it.
long long DaysSince1970(int year, int month, int day) {
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// An environment variable that says something; an empty one identifies
// nothing.
std::optional<std::string> NonEmptyEnv(const std::string& name) {
  std::optional<std::string> wert = READ_ENV(name);
  if (wert && wert->empty()) return std::nullopt;
  return wert;
}

}  // namespace

std::int64_t CRC32(std::string_view cString, int bits) {
  std::int64_t nRet = platform::Crc32OfText(cString);
  if (bits > 32 && nRet < 0) nRet += 4294967296LL;
  return nRet;
}

std::string TIMESTAMP() {
  // Wall-clock seconds as the local clock shows them, with no zone or
  // daylight-saving correction: the value the service has always been sent.
  const platform::LocalDateTime now = platform::LocalNow();
  const long long sekunden = DaysSince1970(now.year, now.month, now.day) * 86400LL +
                             now.hour * 3600LL + now.minute * 60LL + now.second;
  return std::to_string(sekunden);
}

std::string IDENTIFIKATION() {
  // Without the two variables (the rule outside Windows) every installation
  // would send the same id; the system's own answers keep one per machine.
  std::optional<std::string> name = NonEmptyEnv("COMPUTERNAME");
  if (!name) {
    // The system gives its name as a local name; the id sums wire text.
    if (auto local = platform::HostName()) name = platform::LocalToAnsi(*local);
  }
  std::optional<std::string> revision = NonEmptyEnv("PROCESSOR_REVISION");
  if (!revision) revision = platform::ProcessorRevision();

  std::string txt = name.value_or("");
  txt += "-";
  txt += revision.value_or("");
  return std::to_string(CRC32(txt));
}

std::string CheckValue(const std::string& key) {
  return std::to_string(CRC32(key + KOVALO_CHECK_SUFFIX));
}

}  // namespace kovalo
