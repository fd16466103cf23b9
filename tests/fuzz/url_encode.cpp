// Percent-encoding of any text: decoding gives the text back, the result
// holds only the safe characters, and it is byte for byte the plain
// transcription of the rule (the encoder is tuned for speed).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/exchange/decode.h"
#include "agent/foundation/url_encode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_codec.h"

namespace {

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool IsSafe(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-' || c == '.' || c == '+';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kovalo::fuzz::Printable;
  const std::string_view txt(reinterpret_cast<const char*>(data), size);
  const std::string encoded = kovalo::URL_ENCODE(txt);

  FUZZ_CHECK(kovalo::URL_DECODE(encoded) == txt, "no round trip for " + Printable(txt));
  FUZZ_CHECK(encoded == kovalo::fuzz::reference::UrlEncode(txt),
             Printable(txt) + " gave " + Printable(encoded));
  FUZZ_CHECK(encoded.size() <= 3 * txt.size(), Printable(txt));
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      FUZZ_CHECK(i + 2 < encoded.size() && IsUpperHex(encoded[i + 1]) && IsUpperHex(encoded[i + 2]),
                 "bad escape in " + Printable(encoded));
      i += 2;
    } else {
      FUZZ_CHECK(IsSafe(encoded[i]), "unsafe byte in " + Printable(encoded));
    }
  }

  // Appending to a request under way gives the same bytes behind it.
  const std::string_view head = txt.substr(0, size / 2);
  std::string request(head);
  kovalo::AppendUrlEncoded(request, txt);
  FUZZ_CHECK(request == std::string(head) + encoded, "append after " + Printable(head));
  return 0;
}
