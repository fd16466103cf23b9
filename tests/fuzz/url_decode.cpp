// Percent-decoding of any value, held against the plain transcription of the
// rule and against what decoding can never do (grow a text).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/exchange/decode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kovalo::fuzz::Printable;
  const std::string_view txt(reinterpret_cast<const char*>(data), size);
  const std::string got = kovalo::URL_DECODE(txt);
  const std::string want = kovalo::fuzz::reference::UrlDecode(txt);
  FUZZ_CHECK(got == want,
             Printable(txt) + " gave " + Printable(got) + ", expected " + Printable(want));
  FUZZ_CHECK(got.size() <= txt.size(), Printable(txt));

  // HEX_TO_DEZ agrees with the decoding of the same two digits.
  if (size >= 2) {
    const std::optional<int> dez = kovalo::HEX_TO_DEZ(txt.substr(0, 2));
    const int pair = kovalo::fuzz::reference::HexPair(txt[0], txt[1]);
    FUZZ_CHECK(dez.has_value() == (pair >= 0) && (!dez || *dez == pair),
               Printable(txt.substr(0, 2)));
  }
  return 0;
}
