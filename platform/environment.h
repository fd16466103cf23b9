// The process environment.
#pragma once

#include <optional>
#include <string>

namespace platform {

// EnvParam(): the whole environment as one OEM text, one "name=value" entry
// per line, lines separated by CR LF.
std::string EnvParam();

// One variable in the system's own bytes, for the platform's own use (paths,
// build-time overrides). Nothing when unset.
std::optional<std::string> SystemEnv(const char* name);

// The agent's data folder, a local name ending with FolderSeparator(): the
// folder "kovalo_agent" below APPDATA when that is set, else below the user's
// data folder as the desktop names it. Nothing when neither can be found.
std::optional<std::string> DataFolder();

}  // namespace platform
