#include "platform/service_address.h"

#include <cstdio>
#include <mutex>

#include "platform/environment.h"

namespace platform {
namespace {

struct Authority {
  std::string_view host;  // an IPv6 literal keeps its brackets
  std::string_view port;  // empty when none is given
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ValidPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (char c : port) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

// A host name or IPv4 literal: letters, digits, '-', '_', '.', no empty label
// (a single trailing dot is the root and allowed).
bool ValidName(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.find("..") != std::string_view::npos)
    return false;
  for (char c : host)
    if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

bool ValidIpv6Literal(std::string_view bracketed) {
  const std::string_view inside = bracketed.substr(1, bracketed.size() - 2);
  if (inside.find(':') == std::string_view::npos) return false;
  for (char c : inside)
    if (!IsHexDigit(c) && c != ':' && c != '.') return false;
  return true;
}

// "host[:port]" or "[v6]" + optional ":port"; nothing when malformed. User
// information ("who@host") is refused: it makes one host look like another.
std::optional<Authority> ParseAuthority(std::string_view text) {
  Authority parts;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = text.substr(0, close + 1);
    if (!ValidIpv6Literal(parts.host)) return std::nullopt;
    rest = text.substr(close + 1);
  } else {
    const auto colon = text.find(':');
    parts.host = text.substr(0, colon);
    if (!ValidName(parts.host)) return std::nullopt;
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (!rest.empty()) {
    if (rest.front() != ':' || !ValidPort(rest.substr(1))) return std::nullopt;
    parts.port = rest.substr(1);
  }
  return parts;
}

// Dotted decimal with four parts and no leading zeros: other spellings
// ("0127.0.0.1" is octal to some parsers, "127.1", "2130706433") are read
// differently by different programs.
bool IsLoopbackIpv4(std::string_view host) {
  int parts = 0;
  int first = -1;
  while (true) {
    const auto dot = host.find('.');
    const std::string_view part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    if (first < 0) first = value;
    ++parts;
    if (dot == std::string_view::npos) break;
    host = host.substr(dot + 1);
  }
  return parts == 4 && first == 127;
}

bool IsLoopbackHost(std::string_view host) {
  return Lower(host) == "localhost" || host == "[::1]" || IsLoopbackIpv4(host);
}

// The text before "://" in lower case, or nothing.
std::optional<std::string> SchemeOf(std::string_view url, std::string_view& rest) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  for (char c : url.substr(0, sep))
    if (!IsAlpha(c)) return std::nullopt;
  rest = url.substr(sep + 3);
  return Lower(url.substr(0, sep));
}

// The value as one printable line.
std::string Printable(std::string_view value) {
  std::string out;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  return out;
}

// Said once for each refused value, not at every request.
void WarnIgnored(std::string_view value) {
  static std::mutex mutex;
  static std::optional<std::string> last_warned;
  std::lock_guard lock(mutex);
  if (last_warned == value) return;
  last_warned = std::string(value);
  const std::string line =
      "KOVALO_SERVICE_URL=" + Printable(value) +
      " ignored: it may name https://host[:port], or http:// for this computer "
      "only (127.x.x.x, [::1], localhost); using the built-in service address\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::optional<std::string> AcceptedServiceBase(std::string_view value) {
  // "http://127.0.0.1:8420/" is the root, not a path.
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  std::string_view rest;
  const std::optional<std::string> scheme = SchemeOf(value, rest);
  if (!scheme || (*scheme != "https" && *scheme != "http")) return std::nullopt;
  const std::optional<Authority> authority = ParseAuthority(rest);
  if (!authority) return std::nullopt;
  if (*scheme == "http" && !IsLoopbackHost(authority->host)) return std::nullopt;
  return *scheme + "://" + std::string(rest);
}

bool IsLoopbackUrl(std::string_view url) {
  std::string_view rest;
  if (!SchemeOf(url, rest)) return false;
  const std::optional<Authority> authority =
      ParseAuthority(rest.substr(0, rest.find_first_of("/?#")));
  return authority && IsLoopbackHost(authority->host);
}

std::string ServiceAddress(const std::string& default_scheme, const std::string& path) {
  if (auto value = SystemEnv("KOVALO_SERVICE_URL"); value && !value->empty()) {
    if (auto base = AcceptedServiceBase(*value)) return *base + path;
    WarnIgnored(*value);
  }
  return default_scheme + "://" + KOVALO_SERVICE_HOST + path;
}

}  // namespace platform
