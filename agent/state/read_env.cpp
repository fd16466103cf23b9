#include <string>
#include <vector>

#include "agent/foundation/text_helpers.h"
#include "agent/state/read_env.h"
#include "platform/codepage.h"
#include "platform/environment.h"

namespace kovalo {

std::optional<std::string> READ_ENV(const std::string& was) {
  const std::vector<std::string> zeilen = EXPLODE("\r\n", platform::EnvParam());
  for (const std::string& zeile : zeilen) {
    // A value is the text up to a second "=", the way the entries have always
    // been read; a line without "=" defines nothing.
    const std::vector<std::string> teile = EXPLODE("=", zeile);
    if (teile.size() >= 2 && teile[0] == was) return platform::ConvToAnsiCP(teile[1]);
  }
  return std::nullopt;
}

}  // namespace kovalo
