#include "agent/foundation/text_helpers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/files.h"

namespace kovalo {

namespace {

// One flag per byte value: whether it is in the set.
std::array<bool, 256> ByteSet(std::string_view chars) {
  std::array<bool, 256> set{};
  // With a signed char, bytes from 0x80 up would become negative indexes.
  for (unsigned char c : chars) set[c] = true;
  return set;
}

}  // namespace

std::vector<std::string> EXPLODE(std::string_view chr, std::string_view str) {
  std::vector<std::string> arr;
  if (!chr.empty()) {
    std::size_t wo = str.find(chr);
    while (wo != std::string_view::npos) {
      arr.emplace_back(str.substr(0, wo));
      // The search goes on behind the separator, so matches never overlap: "aaa" split at "aa"
      // gives "" and "a".
      str.remove_prefix(wo + chr.size());
      wo = str.find(chr);
    }
  }
  // The rest after the last separator, or the whole text when none was found. The result therefore
  // has at least one element, and SerialOf takes [0] unchecked.
  arr.emplace_back(str);
  return arr;
}

std::vector<std::string> SPLIT(std::string_view txt, std::string_view such) {
  return EXPLODE(such, txt);
}

std::string STRING_REPL(std::string_view alt, std::string_view txt, std::string_view neu) {
  // An empty `alt` would be found at 0 without shortening `txt`, and the loop would never end.
  if (alt.empty()) return std::string(txt);
  std::string out;
  out.reserve(txt.size());
  std::size_t wo = txt.find(alt);
  while (wo != std::string_view::npos) {
    out.append(txt.substr(0, wo));
    out.append(neu);
    txt.remove_prefix(wo + alt.size());
    wo = txt.find(alt);
  }
  out.append(txt);
  return out;
}

std::string StrChRem(std::string_view zeile, std::string_view chr) {
  return CharRem(chr, zeile);
}

std::string AllTrim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string MyReadFile(const std::string& cFile) {
  std::string content;
  if (!platform::ReadWholeFile(cFile, content)) return {};
  return AllTrim(content);
}

bool MyWriteFile(const std::string& cFile, const std::string& cWriteBuffer) {
  return platform::ReplaceFileWhole(cFile, cWriteBuffer, platform::FileAccess::Shared);
}

std::string CharRem(std::string_view chars, std::string_view text) {
  const auto set = ByteSet(chars);
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (!set[c]) out += static_cast<char>(c);
  }
  return out;
}

std::string CharOne(std::string_view chars, std::string_view text) {
  const auto set = ByteSet(chars);
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Compares with the last byte written, so only direct repeats go.
    if (set[c] && !out.empty() && static_cast<unsigned char>(out.back()) == c) continue;
    out += static_cast<char>(c);
  }
  return out;
}

std::string CharRepl(std::string_view search, std::string_view text, std::string_view repl) {
  if (repl.empty()) return std::string(text);
  // Each byte is replaced at most once (a replacement is never searched
  // again); a search character without a partner takes the last one.
  std::array<int, 256> map;
  map.fill(-1);
  for (std::size_t k = 0; k < search.size(); ++k) {
    const auto c = static_cast<unsigned char>(search[k]);
    // The first occurrence in `search` wins; -1 marks a free slot because 0 is a valid replacement
    // byte. With search "abc" and repl "xy", "aabc" becomes "xxyy".
    if (map[c] < 0) map[c] = static_cast<unsigned char>(repl[std::min(k, repl.size() - 1)]);
  }
  std::string out(text);
  for (char& c : out) {
    const int to = map[static_cast<unsigned char>(c)];
    if (to >= 0) c = static_cast<char>(to);
  }
  return out;
}

bool EraseFileWithRetry(const std::string& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  auto pause = std::chrono::milliseconds(10);
  for (;;) {
    if (platform::EraseFile(path) || !platform::FileExists(path)) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(200));
  }
}

}  // namespace kovalo
