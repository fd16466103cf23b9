/*
 * Scans the text line by line for the first processor's model and stepping, then hands both
 * numbers to ProcessorRevisionFrom(), which checks their range. Blank lines before either number
 * is found are skipped.
 */
#include "platform/posix/cpuinfo.h"

#include <charconv>

#include "platform/machine.h"

namespace platform::posix {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole text must be a number: "85" gives 85, while "8a", "+5" or a value too large for long
// gives nothing.
std::optional<long> Decimal(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> RevisionFromCpuinfo(std::string_view cpuinfo) {
  std::optional<long> model;
  std::optional<long> stepping;
  while (!cpuinfo.empty()) {
    const auto end = cpuinfo.find('\n');
    const std::string_view line = cpuinfo.substr(0, end);
    // Without the npos test, end + 1 would wrap to 0 and an unterminated last line would be read
    // forever.
    cpuinfo = end == std::string_view::npos ? std::string_view() : cpuinfo.substr(end + 1);
    // A blank line ends the first processor's block; the others repeat it.
    if (Trimmed(line).empty()) {
      if (model || stepping) break;
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // "model name" shares the word: the name before the colon must match whole.
    const std::string_view name = Trimmed(line.substr(0, colon));
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (name == "model" && !model) {
      model = Decimal(value);
      // A malformed value ends the search, so a later line cannot stand in for it.
      if (!model) return std::nullopt;
    } else if (name == "stepping" && !stepping) {
      stepping = Decimal(value);
      if (!stepping) return std::nullopt;
    }
  }
  if (!model || !stepping) return std::nullopt;
  return ProcessorRevisionFrom(*model, *stepping);
}

}  // namespace platform::posix
