// The session's autostart by the desktop's rules: the user's entry under
// $XDG_CONFIG_HOME/autostart (by default ~/.config/autostart) decides; without
// one, the first system-wide entry under $XDG_CONFIG_DIRS (/etc/xdg) does.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/autostart.h"
#include "platform/codepage.h"
#include "platform/posix/system_path.h"
#include "platform/posix/user_folders.h"
#include "platform/xdg/desktop_entry.h"

namespace platform {
namespace {

std::optional<std::string> UserEntry() {
  // A missing base folder passes on as nothing, and the callers differ: QueryAutostart goes
  // straight to the system entries, SetAutostart stops with NoHome.
  auto config = posix::BaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config + "/autostart/" + xdg::kEntryName;
}

std::vector<std::string> SystemEntries() {
  const std::string dirs = posix::NonEmptyEnv("XDG_CONFIG_DIRS").value_or("/etc/xdg");
  std::vector<std::string> entries;
  std::size_t start = 0;
  // Each round takes the piece up to the next colon, or up to the end of the list. The last piece
  // sets start to size + 1, which ends the loop.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // Empty and relative pieces are dropped: "/etc/xdg:conf:/opt/x" gives two entries. The order
    // of the list must survive, since QueryAutostart lets the first readable one decide.
    if (!dir.empty() && dir.front() == '/') {
      entries.push_back(posix::WithoutTrailingSlashes(dir) + "/autostart/" + xdg::kEntryName);
    }
    start = end + 1;
  }
  return entries;
}

std::optional<std::string> ReadEntry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Only a file that does not open counts as absent. An empty one gives empty text, which
  // QueryAutostart reports as switched on.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> OwnProgram() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long path without saying so and adds no NUL. A completely filled buffer may
    // therefore hold a cut path, so 4096 bytes returned out of 4096 mean another try with 8192.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

AutostartStatus QueryAutostart() {
  std::vector<std::string> candidates;
  if (auto user = UserEntry()) candidates.push_back(*user);
  for (std::string& entry : SystemEntries()) candidates.push_back(std::move(entry));
  for (const std::string& path : candidates) {
    // The first entry that opens ends the search even when it says off; that is how a switched-off
    // user entry hides a system-wide one.
    if (auto text = ReadEntry(path)) return {!xdg::EntrySwitchedOff(*text), path};
  }
  return {};
}

// Both directions write the user's entry. Switching off by deleting it would hand the decision
// back to the system-wide entries. `change.entry` is filled in before the later steps, so a
// failure there still names the file concerned.
AutostartChange SetAutostart(bool on) {
  AutostartChange change;
  const auto entry = UserEntry();
  if (!entry) {
    change.problem = AutostartProblem::NoHome;
    return change;
  }
  change.entry = *entry;
  const auto program = OwnProgram();
  if (!program) {
    change.problem = AutostartProblem::UnknownProgram;
    change.detail = std::strerror(errno);
    return change;
  }
  const auto exec = xdg::ExecArgument(*program);
  if (!exec) {
    change.problem = AutostartProblem::UnsuitablePath;
    change.detail = *program;
    return change;
  }
  const std::string folder = entry->substr(0, entry->rfind('/'));
  // Cleared so that an old error is not reported for this write. If a step fails and leaves errno
  // at 0, the detail falls back to the text for EIO.
  errno = 0;
  // New folders are private, as the desktop's rules ask of the
  // configuration folder.
  if (!posix::CreateFolderTree(folder, 0700) ||
      !posix::ReplaceSystemFile(*entry, xdg::AutostartEntry(*exec, on), FileAccess::Shared)) {
    change.problem = AutostartProblem::CannotWrite;
    change.detail = std::strerror(errno != 0 ? errno : EIO);
  }
  return change;
}

}  // namespace platform
