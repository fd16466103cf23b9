/*
 * Writes and reads the text of desktop entries. ExecArgument turns a program path into an escaped
 * value, which AutostartEntry puts into the template unchanged before appending the keys for on or
 * off; a raw path must not be passed there. EntrySwitchedOff looks for those same keys when an
 * entry is read back.
 */
#include "platform/xdg/desktop_entry.h"

#include "platform/codepage.h"
#include "platform/xdg/desktop_entry_template.h"

namespace platform::xdg {
namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return goes too, so that entries with CRLF line ends compare equal.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> ExecArgument(std::string_view path) {
  if (path.empty() || !platform::IsUtf8(path)) return std::nullopt;
  std::string quoted = "\"";
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    // Inside quotes these four take a backslash; "%" would start a field code.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The key's value is itself escaped before the command line is split.
  std::string value;
  // Backslashes double a second time here: `/a$b` is first quoted as `"/a\$b"` and leaves as
  // `"/a\\$b"`. One backslash in the path ends up as four.
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string AutostartEntry(const std::string& exec, bool on) {
  std::string entry = kDesktopEntryTemplate;
  static constexpr std::string_view kPlaceholder = "@KOVALO_DESKTOP_EXEC@";
  if (auto at = entry.find(kPlaceholder); at != std::string::npos) {
    entry.replace(at, kPlaceholder.size(), exec);
  }
  // Without this line break the first key would run into the template's last line. The keys join
  // whichever group the template ends with, and EntrySwitchedOff heeds them only in [Desktop
  // Entry].
  if (!entry.empty() && entry.back() != '\n') entry += '\n';
  entry +=
      on ? "X-GNOME-Autostart-enabled=true\n" : "Hidden=true\nX-GNOME-Autostart-enabled=false\n";
  return entry;
}

bool EntrySwitchedOff(std::string_view text) {
  bool in_main_group = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header clears the flag again, so a Hidden=true further down in another
      // group does not count.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = Trimmed(line.substr(0, eq));
    std::string_view value = Trimmed(line.substr(eq + 1));
    // One match settles it, whatever follows. The comparison is exact: "True" or "1" does not
    // switch the entry off.
    if ((key == "Hidden" && value == "true") ||
        (key == "X-GNOME-Autostart-enabled" && value == "false"))
      return true;
  }
  return false;
}

}  // namespace platform::xdg
