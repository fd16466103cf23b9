// Any answer the service could send: decoded, rendered for the log, and held
// against the plain transcription of the rules (tests/fuzz/reference_codec.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/exchange/decode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_codec.h"

namespace {

using kovalo::fuzz::Printable;
namespace reference = kovalo::fuzz::reference;

// Where `got` and `want` first part: empty when they hold the same names in
// the same order, of the same kinds, with the same texts, nested alike.
std::string Difference(const kovalo::Assoc& got, const reference::Node& want) {
  const kovalo::List pairs = got.arr();
  if (pairs->size() != want.entries.size()) {
    return ": " + std::to_string(pairs->size()) + " entries, expected " +
           std::to_string(want.entries.size());
  }
  for (std::size_t k = 0; k < pairs->size(); ++k) {
    const auto& pair = *(*pairs)[k].AsList();
    const std::string& name = pair[0].Text();
    const kovalo::Value& value = pair[1];
    const std::string& want_name = want.entries[k].first;
    const reference::Entry& want_value = want.entries[k].second;
    auto here = [&] { return "/" + Printable(want_name); };
    if (name != want_name) return here() + ": name " + Printable(name);
    if (const auto* text = std::get_if<std::string>(&want_value)) {
      if (!value.IsText()) return here() + ": not a text";
      if (value.Text() != *text) {
        return here() + ": " + Printable(value.Text()) + " instead of " + Printable(*text);
      }
    } else {
      if (!value.IsObject() || !value.Object()) return here() + ": not a container";
      const std::string inner =
          Difference(*value.Object(), *std::get<reference::NodeRef>(want_value));
      if (!inner.empty()) return here() + inner;
    }
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view rx(reinterpret_cast<const char*>(data), size);
  const kovalo::AssocRef oRX = kovalo::QUERY_DECODE(rx);
  const reference::NodeRef want = reference::QueryDecode(rx);
  const std::string difference = Difference(*oRX, *want);
  FUZZ_CHECK(difference.empty(), "answer " + Printable(rx) + "\n  at " + difference);

  // Every answer has at least one piece, and every piece leaves an entry.
  FUZZ_CHECK(oRX->len() >= 1, Printable(rx));
  const std::string log = oRX->dump();
  const std::string want_log = reference::Dump(*want);
  FUZZ_CHECK(log == want_log, "dump " + Printable(log) + "\n  expected " + Printable(want_log));
  return 0;
}
