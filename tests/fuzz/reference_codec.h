// Plain transcriptions of the decoding, encoding and rendering rules, byte by
// byte and with a scan-everything container, written for clarity and nothing
// else. The agent's own versions are tuned for speed (lookup indexes, table
// look-ups); the fuzz targets hold them to these on every input.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kovalo::fuzz::reference {

// Pieces between the separators; n separators give n + 1 pieces.
inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    pieces.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

inline std::string Without(std::string_view text, std::string_view bytes) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (bytes.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

// 0..255 for two hexadecimal digits of either case, -1 otherwise.
inline int HexPair(char high, char low) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  const std::size_t h = kDigits.find(upper(high));
  const std::size_t l = kDigits.find(upper(low));
  if (h == std::string_view::npos || l == std::string_view::npos) return -1;
  return static_cast<int>(h * 16 + l);
}

// "+" is a blank, "%" and two hexadecimal digits the byte they name; a "%"
// without two digits behind it stays as it stands.
inline std::string UrlDecode(std::string_view txt) {
  std::string ret;
  ret.reserve(txt.size());
  for (std::size_t i = 0; i < txt.size(); ++i) {
    const char c = txt[i];
    if (c == '+') {
      ret += ' ';
    } else if (c == '%' && i + 2 < txt.size() && HexPair(txt[i + 1], txt[i + 2]) >= 0) {
      ret += static_cast<char>(HexPair(txt[i + 1], txt[i + 2]));
      i += 2;
    } else {
      ret += c;
    }
  }
  return ret;
}

inline std::string UrlEncode(std::string_view txt) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string ret;
  ret.reserve(3 * txt.size());
  for (char ch : txt) {
    const int as = static_cast<unsigned char>(ch);
    if ((as >= 48 && as <= 57) || (as >= 65 && as <= 90) || (as >= 97 && as <= 122) || ch == '_' ||
        ch == '-' || ch == '.') {
      ret += ch;
    } else if (ch == ' ') {
      ret += '+';
    } else {
      ret += '%';
      ret += kDigits[as / 16];
      ret += kDigits[as % 16];
    }
  }
  return ret;
}

// The ordered container: the first entry whose name begins with the searched
// name matches; setting replaces in place or appends.
struct Node;
using NodeRef = std::shared_ptr<Node>;
using Entry = std::variant<std::string, NodeRef>;

struct Node {
  std::vector<std::pair<std::string, Entry>> entries;

  Entry* Find(std::string_view name) {
    for (auto& [stored, value] : entries) {
      if (std::string_view(stored).substr(0, name.size()) == name) return &value;
    }
    return nullptr;
  }
  void Set(std::string_view name, Entry value) {
    if (Entry* found = Find(name)) {
      *found = std::move(value);
    } else {
      entries.emplace_back(std::string(name), std::move(value));
    }
  }
  // The container under `name`, or a new one when the entry is missing or
  // holds a text.
  NodeRef ContainerUnder(std::string_view name) {
    Entry* found = Find(name);
    if (found && std::holds_alternative<NodeRef>(*found)) return std::get<NodeRef>(*found);
    return std::make_shared<Node>();
  }
};

inline NodeRef QueryDecode(std::string_view rx) {
  auto ret = std::make_shared<Node>();
  const std::string text = Without(Without(rx, "\n"), "\r");
  for (const std::string& piece : Split(text, '&')) {
    std::vector<std::string> arr = Split(piece, '=');
    if (arr.size() < 2) arr = {"", piece};
    const std::string name = Without(arr[0], "]");
    const std::vector<std::string> n_arr = Split(name, '[');
    std::string wert = UrlDecode(arr[1]);
    if (n_arr.size() == 1) {
      ret->Set(name, std::move(wert));
    } else if (n_arr.size() == 2) {
      NodeRef temp = ret->ContainerUnder(n_arr[0]);
      temp->Set(n_arr[1], std::move(wert));
      ret->Set(n_arr[0], temp);
    } else if (n_arr.size() == 3) {
      NodeRef temp = ret->ContainerUnder(n_arr[0]);
      NodeRef temp2 = temp->ContainerUnder(n_arr[1]);
      temp2->Set(n_arr[2], std::move(wert));
      temp->Set(n_arr[1], temp2);
      ret->Set(n_arr[0], temp);
    } else {
      ret->Set(name, "decode err: max zweidimensionales Array zul\xE4ssig. Dimension hier:" +
                         std::to_string(n_arr.size() - 1));
    }
  }
  return ret;
}

// The log rendering: one line per entry, the name padded to the longest
// one, the type letter, the text in brackets; a CR LF inside the text
// continues on a line that starts below the "[".
inline std::string Dump(const Node& node) {
  std::size_t width = 0;
  for (const auto& [name, value] : node.entries) width = std::max(width, name.size());
  const std::string continuation = "\r\n" + std::string(width + 5, ' ') + "|";
  std::string out;
  for (const auto& [name, value] : node.entries) {
    const bool nested = std::holds_alternative<NodeRef>(value);
    const std::string text =
        nested ? Dump(*std::get<NodeRef>(value)) : std::get<std::string>(value);
    out += name;
    out.append(width - name.size(), ' ');
    out += nested ? " (O) [" : " (C) [";
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\r\n") == 0) {
        out += continuation;
        ++i;
      } else {
        out += text[i];
      }
    }
    out += "]\r\n";
  }
  return out;
}

}  // namespace kovalo::fuzz::reference
