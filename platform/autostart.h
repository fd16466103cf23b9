// Starting the agent with the user's desktop session.
#pragma once

#include <string>

namespace platform {

struct AutostartStatus {
  bool on = false;    // the session starts the agent at log-in
  std::string entry;  // the entry that decides it (local name); empty when none does
};

// Whether the session starts the agent: the user's own entry when there is
// one, else the system-wide one an installation may have put in place.
AutostartStatus QueryAutostart();

// Switches the start with the session on or off for this user by writing the
// user's own entry, which takes precedence over a system-wide one; "on"
// starts this very program file. Says which entry it wrote, or why none.
enum class AutostartProblem {
  None,
  NoHome,          // neither $XDG_CONFIG_HOME nor a home folder is known
  UnknownProgram,  // the program's own file cannot be found
  UnsuitablePath,  // the program's path cannot be written into an entry
  CannotWrite,     // the folder or the entry cannot be written
};
struct AutostartChange {
  AutostartProblem problem = AutostartProblem::None;
  std::string entry;   // the user's entry (local name), when known
  std::string detail;  // local text: the system's reason, or the unsuitable path
};
AutostartChange SetAutostart(bool on);

}  // namespace platform
