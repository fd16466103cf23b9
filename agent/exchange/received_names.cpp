#include "agent/exchange/received_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "platform/files.h"

namespace kovalo {

namespace {

bool IsForbidden(unsigned char c) {
  return (c >= 1 && c <= 31) ||
         std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// Windows-1252 letters in lower case, for comparing names as Windows does.
char Lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Capitals lie 0x20 below their small letters, so 0xC4 (Ä) becomes 0xE4 (ä); 0xD7 is the
  // multiplication sign and has no small form.
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
    return static_cast<char>(u + 0x20);
  switch (u) {
    case 0x8A:  // Š
    case 0x8C:  // Œ
    case 0x8E:  // Ž
      return static_cast<char>(u + 0x10);
    case 0x9F:  // Ÿ
      return static_cast<char>(0xFF);
    default:
      return c;
  }
}

std::string Folded(const std::string& name, bool windows_rules) {
  if (!windows_rules) return name;
  std::string folded = name;
  for (char& c : folded) c = Lower(c);
  return folded;
}

// Expects the part before the first dot. Trailing spaces are dropped, so "con .txt" counts as a
// device name too.
bool IsDeviceName(std::string_view base) {
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string lower;
  for (char c : base) lower += Lower(c);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") return true;
  if (lower.size() != 4 || !(lower.starts_with("com") || lower.starts_with("lpt"))) return false;
  const auto last = static_cast<unsigned char>(lower[3]);
  // Superscript one, two and three count as digits here.
  return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

std::string Unclaimed(const std::string& name) {
  return platform::IsTemporaryFileName(name) ? name + "_" : name;
}

// "name (n).ext": the number before the extension, where Explorer puts it.
std::string Numbered(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  // A dot in first place starts the name rather than an extension: ".profile" gives ".profile
  // (2)", while "a.tar.gz" gives "a.tar (2).gz".
  const std::size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, at) + " (" + std::to_string(n) + ")" + name.substr(at);
}

}  // namespace

std::string UnnamedName(std::string_view content) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : content) h = (h ^ c) * 16777619u;
  char name[32];
  std::snprintf(name, sizeof name, "unbenannt-%08x", static_cast<unsigned>(h));
  return name;
}

std::string PlainName(const std::string& name) {
  if (name.empty()) return "unbenannt";
  if (name.find_first_not_of('.') == std::string::npos)
    return std::string(std::min(name.size(), kLongestPlainName), '_');
  std::string plain = name;
  if (plain.size() > kLongestPlainName) {
    // Shortened before its extension, which tells the booking program what
    // the file is.
    const std::size_t dot = plain.rfind('.');
    const std::size_t ext =
        dot != std::string::npos && dot > 0 && plain.size() - dot <= 10 ? plain.size() - dot : 0;
    plain = plain.substr(0, kLongestPlainName - ext) + plain.substr(plain.size() - ext);
  }
  for (char& c : plain) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || c == '/' || c == '\\' || c == ':') c = '_';
  }
  return plain;
}

std::string WindowsSafeName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe)
    if (IsForbidden(static_cast<unsigned char>(c))) c = '_';
  // Runs before the device check, so "con." turns into "con_", which is no device name and needs
  // no prefix, while "con.txt." ends as "_con.txt_".
  for (auto c = safe.rbegin(); c != safe.rend() && (*c == '.' || *c == ' '); ++c) *c = '_';
  if (IsDeviceName(std::string_view(safe).substr(0, safe.find('.')))) safe.insert(0, "_");
  return safe;
}

std::vector<std::string> StoredNames(const std::vector<std::string>& received, bool windows_rules) {
  std::vector<std::optional<std::string>> stored(received.size());
  std::map<std::string, std::string> owner;  // folded stored name -> received name
  std::map<std::string, std::string> given;  // received name -> stored name
  auto wanted = [&](const std::string& name) {
    const std::string plain = PlainName(name);
    return Unclaimed(windows_rules ? WindowsSafeName(plain) : plain);
  };
  // Names that need no change take theirs first.
  for (std::size_t i = 0; i < received.size(); ++i) {
    const std::string& name = received[i];
    if (wanted(name) != name) continue;
    const auto [at, fresh] = owner.emplace(Folded(name, windows_rules), name);
    if (!fresh && at->second != name) continue;  // the same letters in another case
    stored[i] = name;
    given.emplace(name, name);
  }
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (stored[i]) continue;
    const std::string& name = received[i];
    if (const auto earlier = given.find(name); earlier != given.end()) {
      stored[i] = earlier->second;
      continue;
    }
    const std::string safe = wanted(name);
    std::string candidate = safe;
    for (int n = 2; !owner.emplace(Folded(candidate, windows_rules), name).second; ++n)
      candidate = Numbered(safe, n);
    stored[i] = candidate;
    given.emplace(name, candidate);
  }
  std::vector<std::string> names;
  names.reserve(stored.size());
  for (auto& name : stored) names.push_back(std::move(*name));
  return names;
}

}  // namespace kovalo
