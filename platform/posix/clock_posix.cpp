/*
 * Gives the local wall-clock time; tm counts years from 1900 and months from 0, hence the offsets.
 */
#include <time.h>

#include "platform/common/clock_backend.h"

namespace platform::backend {

LocalDateTime SystemLocalNow() {
  const time_t now = ::time(nullptr);
  struct tm tm {};
  if (!::localtime_r(&now, &tm)) return {};
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace platform::backend
