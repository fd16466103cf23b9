// The service side is PHP: what the agent encodes must read back the same
// through PHP's urldecode, and the agent must read PHP's urlencode output the
// way PHP itself does. PHP is run as a child process on hex-coded inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "agent/exchange/decode.h"
#include "agent/foundation/url_encode.h"

namespace kovalo {
namespace {

std::string ToHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up positive. With a signed char, the shift would give
  // a negative index into kDigits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Reads two digits at a time, so "e4" becomes the single byte 0xE4. A lone last digit is dropped,
// and std::stoi throws on a pair that does not start with a number.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16));
  }
  return out;
}

// A stream from popen must be closed with pclose, which also waits for the child. The exit status
// is dropped here.
struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

// Applies the PHP function `fn` to each input; nothing when PHP did not run.
std::optional<std::vector<std::string>> Php(const std::string& fn,
                                            const std::vector<std::string>& inputs) {
  // PHP prints one hex line per input, in order. Hex in both directions keeps quotes, zero bytes
  // and line breaks away from the shell and from the line splitting below.
  std::string cmd = "php -n -r 'foreach (array_slice($argv, 1) as $h) echo bin2hex(" + fn +
                    "(hex2bin(substr($h, 1)))), \"\\n\";' --";
  // Every argument gets a leading "x" so that no argument is empty.
  for (const std::string& in : inputs) cmd += " x" + ToHex(in);
  cmd += " 2>/dev/null";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(cmd.c_str(), "r"));
  if (!pipe) return std::nullopt;
  std::string all;
  char buf[4096];
  std::size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe.get())) > 0) all.append(buf, got);
  std::vector<std::string> out;
  std::size_t pos = 0;
  // An empty result still arrives as an empty line and keeps its place in the list. Text after the
  // last line break is ignored.
  while (pos < all.size()) {
    const std::size_t end = all.find('\n', pos);
    if (end == std::string::npos) break;
    out.push_back(FromHex(std::string_view(all).substr(pos, end - pos)));
    pos = end + 1;
  }
  // The count is what reveals a PHP that failed or stopped early, and it lets callers pair results
  // with inputs by index.
  if (out.size() != inputs.size()) return std::nullopt;
  return out;
}

class PhpReference : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("php -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "php-cli is not installed";
  }

  // Both sides are compared as hex so that a mismatch prints readably even for control and high
  // bytes.
  void ExpectSameAsPhp(const std::string& fn, std::string (*ours)(std::string_view),
                       const std::vector<std::string>& inputs) {
    const auto theirs = Php(fn, inputs);
    ASSERT_TRUE(theirs.has_value()) << "php did not answer";
    for (std::size_t k = 0; k < inputs.size(); ++k) {
      EXPECT_EQ(ToHex(ours(inputs[k])), ToHex((*theirs)[k])) << "input " << ToHex(inputs[k]);
    }
  }
};

std::vector<std::string> MixedTexts() {
  // The explicit length of 5 below keeps the text that starts with a zero byte from ending up
  // empty.
  return {"",
          "agent=1&serial=12345",
          "Belegung 01.01.2025 \xFC"
          "ber Nacht\r\nzweite Zeile\r\n",
          "100% sicher? ~*+'\"<>\\",
          std::string("\0\x01\x7F\x80\xFF", 5),
          "C:\\Users\\J\xE4ger\\frei.txt"};
}

TEST_F(PhpReference, EncodeEverySingleByte) {
  std::vector<std::string> inputs;
  for (int b = 0; b < 256; ++b) inputs.emplace_back(1, static_cast<char>(b));
  ExpectSameAsPhp("urlencode", &URL_ENCODE, inputs);
}

TEST_F(PhpReference, EncodeMixedTexts) {
  ExpectSameAsPhp("urlencode", &URL_ENCODE, MixedTexts());
}

TEST_F(PhpReference, DecodeWhatPhpEncodes) {
  std::vector<std::string> encoded;
  for (const std::string& t : MixedTexts()) encoded.push_back(URL_ENCODE(t));
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  encoded.push_back(URL_ENCODE(all));
  encoded.push_back("%e4%E4%c3%a4+x");  // lower-case escapes too
  ExpectSameAsPhp("urldecode", &URL_DECODE, encoded);
}

TEST_F(PhpReference, DecodeMalformedPercentAtEveryPosition) {
  const std::vector<std::string> bases = {"ab%4Fc+d", "%41%42", "x", ""};
  const std::vector<std::string> inserts = {"%", "%4", "%G", "%%", "%+", "%4g"};
  // The last three hold a sign or blank that a lenient number parser would accept as part of a hex
  // value.
  std::vector<std::string> inputs = {"%", "%%", "%%%", "%4", "%G1", "%1G", "%-1", "% 1", "%+1"};
  for (const std::string& base : bases) {
    for (const std::string& ins : inserts) {
      // The end position counts too: base "x" with "%4" gives "%4x" and "x%4", the second cut off
      // by the end of the text.
      for (std::size_t at = 0; at <= base.size(); ++at) {
        inputs.push_back(base.substr(0, at) + ins + base.substr(at));
      }
    }
  }
  ExpectSameAsPhp("urldecode", &URL_DECODE, inputs);
}

}  // namespace
}  // namespace kovalo
