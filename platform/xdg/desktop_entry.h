// Desktop entries (the freedesktop.org format) that start the agent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::xdg {

// The name shared by the application entry and the autostart entries.
inline constexpr char kEntryName[] = "kovalo-agent.desktop";

// `path` (the system's own bytes) as the single argument of an Exec key:
// quoted, with the characters that quoting and the key's value syntax
// reserve escaped. Nothing for a path the format cannot carry (not UTF-8, or
// holding control characters).
std::optional<std::string> ExecArgument(std::string_view path);

// The autostart entry that starts `exec` (an ExecArgument) at log-in, or,
// switched off, masks any system-wide entry of the same name.
std::string AutostartEntry(const std::string& exec, bool on);

// Whether an entry's text switches it off: Hidden=true, or the widespread
// X-GNOME-Autostart-enabled=false.
bool EntrySwitchedOff(std::string_view text);

}  // namespace platform::xdg
