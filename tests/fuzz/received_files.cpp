// Any answer of the download cycle: its files are written into a download
// folder, under the names the answer gives, and nowhere else.
//
// What is expected follows the cycle's rules on the decoded answer: file n
// (n = 1 up to the number in "files", no further than the answer has
// entries) is called "file"n (default "file"n), as a local name with the same
// letters, and holds "txt"n; a later file of the same name replaces an
// earlier one; names that are not plain (empty, "." or "..", holding "\",
// "/", ":" or a control character) are written under their plain form
// inside the folder, never beside it. A name of the agent's temporary
// files is stored under another name of its own (the sweep would take it),
// and two different names never share a file. A file the download folder cannot
// take waits in the holding folder of the data folder, or is reported lost;
// in a scratch folder that happens only to names too long for the file
// system.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "agent/exchange/answer.h"
#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/exchange/known_folders.h"
#include "agent/exchange/received_names.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using kovalo::fuzz::Printable;

bool Plain(const std::string& name) {
  if (name.empty() || name.find_first_not_of('.') == std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127 || c == '\\' || c == '/' || c == ':';
  });
}

// The longest name a file can be written under: the file system's limit
// (the temporary name beside it is short, whatever the name).
constexpr std::size_t kLongestWritableName = 255;

bool TooLong(const std::string& local_name) {
  return local_name.size() > kLongestWritableName;
}

// The files of a folder by name, with their content; every entry must be a
// plain file. Empty when the folder does not exist.
std::map<std::string, std::string> FilesIn(const std::string& folder,
                                           const std::function<std::string()>& context) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    FUZZ_CHECK(entry.is_regular_file() && !entry.is_symlink(),
               context() + "\n  not a plain file: " + entry.path().string());
  }
  for (const std::string& name : platform::ListFolder(folder)) {
    std::string content;
    FUZZ_CHECK(platform::ReadWholeFile(folder + name, content), context() + "\n  " + name);
    files[name] = content;
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const kovalo::fuzz::ScratchFolder scratch;
  const std::string_view rx(reinterpret_cast<const char*>(data), size);
  scratch.Renew("download");
  scratch.Renew("data");
  kovalo::FILEPATH = scratch.Path() + "/data/";
  const std::string downloads = scratch.Path() + "/download/";
  const std::string holding = kovalo::FILEPATH + kovalo::kHoldingFolderName + "/";

  const kovalo::AssocRef oRX = kovalo::QUERY_DECODE(rx);
  const kovalo::StoreResult stored = kovalo::WriteReceivedFiles(*oRX, downloads);

  auto context = [&] { return "answer " + Printable(rx); };
  std::vector<std::string> plain_names, contents;
  const double files = kovalo::Val(kovalo::AnswerField(*oRX, "files", "0"));
  const double count = files < 1 ? 0 : std::min<double>(std::floor(files), oRX->len());
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = kovalo::AnswerField(*oRX, "file" + n, "file" + n);
    const std::string content =
        kovalo::AnswerField(*oRX, "txt" + n, "txt" + n + " wurde nicht empfangen");
    plain_names.push_back(name.empty() ? kovalo::UnnamedName(content) : name);
    contents.push_back(content);
  }
  const std::size_t handed_over = plain_names.size();
  const std::vector<std::string> stored_names =
      kovalo::StoredNames(plain_names, platform::WindowsNameRules());
  std::map<std::string, std::string> expected;
  std::map<std::string, std::string> owner;  // stored name -> received name
  for (std::size_t i = 0; i < handed_over; ++i) {
    const std::string& name = plain_names[i];
    const std::string& stored = stored_names[i];
    FUZZ_CHECK(stored == name || !Plain(name) || name.size() > kovalo::kLongestPlainName ||
                   platform::IsTemporaryFileName(name),
               context() + "\n  " + Printable(name) + " stored as " + Printable(stored));
    FUZZ_CHECK(!platform::IsTemporaryFileName(stored),
               context() + "\n  stored under a temporary name: " + Printable(stored));
    const auto [at, fresh] = owner.emplace(stored, name);
    FUZZ_CHECK(fresh || at->second == name, context() + "\n  " + Printable(name) + " and " +
                                                Printable(at->second) + " share " +
                                                Printable(stored));
    expected[platform::AnsiToLocal(stored)] = contents[i];
  }
  // Nothing beside the download folder and the data folder, nothing in the
  // data folder but the holding folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path())) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "download" || name == "data",
               context() + "\n  wrote outside the folder: " + entry.path().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(kovalo::FILEPATH)) {
    FUZZ_CHECK(entry.path().filename() == kovalo::kHoldingFolderName ||
                   entry.path().filename() == kovalo::kKnownFoldersName,
               context() + "\n  wrote into the data folder: " + entry.path().string());
  }

  const std::size_t outcomes =
      static_cast<std::size_t>(stored.written + stored.held) + stored.lost.size();
  FUZZ_CHECK(outcomes == handed_over, context() + "\n  " + std::to_string(outcomes) +
                                          " files accounted for, " + std::to_string(handed_over) +
                                          " handed over");

  const auto written = FilesIn(downloads, context);
  const auto held = FilesIn(holding, context);
  for (const auto* folder : {&written, &held}) {
    for (const auto& [name, content] : *folder) {
      const auto want = expected.find(name);
      FUZZ_CHECK(want != expected.end(), context() + "\n  unexpected file " + Printable(name));
      FUZZ_CHECK(content == want->second, context() + "\n  " + Printable(name) + " holds " +
                                              Printable(content) + ", expected " +
                                              Printable(want->second));
    }
  }
  // Only a name the file system cannot hold may miss the download folder,
  // and then it is reported.
  for (const auto& [name, content] : expected) {
    if (written.count(name) == 1) continue;
    FUZZ_CHECK(TooLong(name), context() + "\n  missing file " + Printable(name));
    FUZZ_CHECK(held.count(name) == 1 ||
                   std::find(stored.lost.begin(), stored.lost.end(), name) != stored.lost.end(),
               context() + "\n  neither held nor reported lost: " + Printable(name));
  }
  for (const std::string& name : stored.lost) {
    FUZZ_CHECK(TooLong(name), context() + "\n  lost although writable: " + Printable(name));
  }
  return 0;
}
