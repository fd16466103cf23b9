// Any answer of the download cycle: its files are written into a download
// folder, under the names the answer gives, and nowhere else.
//
// What is expected follows the cycle's rules on the decoded answer: file n
// (n = 1 up to the number in "files", no further than the answer has
// entries) is called "file"n (default "file"n) and holds "txt"n; a later file
// of the same name replaces an earlier one; names that are not plain (empty,
// "." or "..", holding "\", "/", ":" or a zero byte) are not written. A name
// too long for the file system cannot be written either.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using kovalo::fuzz::Printable;

bool Plain(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/:\0", 4)) == std::string::npos;
}

// The longest name a file can be written under: the file system's limit
// less what the hidden temporary name adds ("." before, "." and eight
// characters behind).
constexpr std::size_t kLongestWritableName = 255 - 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const kovalo::fuzz::ScratchFolder scratch;
  const std::string_view rx(reinterpret_cast<const char*>(data), size);
  scratch.Renew("download");
  const std::string downloads = scratch.Path() + "/download/";

  const kovalo::AssocRef oRX = kovalo::QUERY_DECODE(rx);
  kovalo::WriteReceivedFiles(*oRX, downloads);

  std::map<std::string, std::string> expected;
  const double files = kovalo::Val(kovalo::AnswerField(*oRX, "files", "0"));
  const double count = files < 1 ? 0 : std::min<double>(std::floor(files), oRX->len());
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = kovalo::AnswerField(*oRX, "file" + n, "file" + n);
    if (Plain(name)) {
      expected[name] = kovalo::AnswerField(*oRX, "txt" + n, "txt" + n + " wurde nicht empfangen");
    }
  }

  auto context = [&] { return "answer " + Printable(rx); };
  // Nothing beside the download folder, nothing but files inside it.
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path())) {
    FUZZ_CHECK(entry.path().filename() == "download",
               context() + "\n  wrote outside the folder: " + entry.path().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(downloads)) {
    FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink(),
               context() + "\n  not a plain file: " + entry.path().string());
  }

  std::map<std::string, std::string> written;
  for (const std::string& name : platform::ListFolder(downloads)) {
    std::string content;
    FUZZ_CHECK(platform::ReadWholeFile(downloads + name, content), context() + "\n  " + name);
    written[name] = content;
  }
  for (const auto& [name, content] : written) {
    const auto want = expected.find(name);
    FUZZ_CHECK(want != expected.end(), context() + "\n  unexpected file " + Printable(name));
    FUZZ_CHECK(content == want->second, context() + "\n  " + Printable(name) + " holds " +
                                            Printable(content) + ", expected " +
                                            Printable(want->second));
  }
  for (const auto& [name, content] : expected) {
    FUZZ_CHECK(written.count(name) == 1 || platform::ToSystem(name).size() > kLongestWritableName,
               context() + "\n  missing file " + Printable(name));
  }
  return 0;
}
