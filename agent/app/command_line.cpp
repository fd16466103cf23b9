/*
 * Carries out the options that do one job and end the process instead of starting the agent.
 * RunCommandLineAction matches the first argument, prints the answer and returns the exit status:
 * 0 when done, 1 when a change or report failed, 2 for a malformed autostart option. An empty
 * result tells main to go on starting, before the monitor and the window toolkit exist, so answers
 * go to the console streams.
 */
#include "agent/app/command_line.h"

#include <cstdio>
#include <string>

#include "agent/ui/support_report.h"
#include "platform/autostart.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/support_facts.h"

namespace kovalo {
namespace {

constexpr std::string_view kUsage =
    "Aufruf: kovalo_agent [test=ja]\n"
    "        kovalo_agent --einstellungen\n"
    "        kovalo_agent --autostart[=status|on|off]\n"
    "        kovalo_agent --version\n"
    "        kovalo_agent --support-report [DATEI]\n";

// The texts name the entries' paths, local names: the terminal gets them in
// the system's encoding.
void Say(std::FILE* stream, const std::string& local_text) {
  const std::string text = platform::ToSystem(local_text, platform::CodePage::Local) + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// Words a failed change for ChangeAutostart, which calls it only when there is a problem; None
// therefore ends in the empty text.
std::string ProblemText(const platform::AutostartChange& change) {
  using platform::AutostartProblem;
  switch (change.problem) {
    case AutostartProblem::None:
      break;
    case AutostartProblem::NoHome:
      return "kein Home-Ordner bekannt (HOME ist nicht gesetzt)";
    case AutostartProblem::UnknownProgram:
      return "der Pfad des Programms ist nicht bekannt (" + change.detail + ")";
    case AutostartProblem::UnsuitablePath:
      return "der Pfad des Programms passt nicht in einen Desktop-Eintrag: " + change.detail;
    case AutostartProblem::CannotWrite:
      return change.entry + ": " + change.detail;
  }
  return {};
}

// The status is 0 whether autostart is on or off, so a script has to read the text to tell them
// apart.
int ShowAutostart() {
  const platform::AutostartStatus status = platform::QueryAutostart();
  Say(stdout, std::string("Autostart ist ") + (status.on ? "eingeschaltet" : "ausgeschaltet") +
                  (status.entry.empty() ? "" : ": " + status.entry));
  return 0;
}

int ChangeAutostart(bool on) {
  const platform::AutostartChange change = platform::SetAutostart(on);
  if (change.problem != platform::AutostartProblem::None) {
    Say(stderr, "Autostart nicht geaendert: " + ProblemText(change));
    return 1;
  }
  Say(stdout,
      std::string("Autostart ") + (on ? "eingeschaltet" : "ausgeschaltet") + ": " + change.entry);
  return 0;
}

}  // namespace

// The exact spellings are compared first and the prefix test for --autostart comes last; moved up,
// it would swallow --autostart=on and its siblings.
std::optional<int> RunCommandLineAction(std::string_view argument) {
  // The answers go to the terminal or console the option was typed into.
  if (argument.starts_with("--")) platform::UseStartingConsole();
  if (argument == "--version") {
    Say(stdout, "Kovalo Agent " KOVALO_VERSION_TEXT);
    return 0;
  }
  if (argument == "--help") {
    std::fputs(std::string(kUsage).c_str(), stdout);
    return 0;
  }
  if (argument == "--autostart" || argument == "--autostart=status") return ShowAutostart();
  if (argument == "--autostart=on") return ChangeAutostart(true);
  if (argument == "--autostart=off") return ChangeAutostart(false);
  if (argument == "--support-report") {
    // The file is a local name in any script: taken from the system's own
    // form of the command line.
    const std::vector<std::string> args = platform::ProgramArguments();
    // In this list the option is element 0 and the file element 1. With a file given, a failed
    // write leaves path empty; without one, the desktop is used.
    const std::optional<std::string> path =
        args.size() > 1 ? (WriteSupportReport(args[1]) ? std::optional(args[1]) : std::nullopt)
                        : SaveSupportReportOnDesktop();
    if (!path) {
      Say(stderr, "Bericht nicht gespeichert" + (args.size() > 1 ? ": " + args[1] : std::string()));
      return 1;
    }
    Say(stdout, "Bericht gespeichert: " + *path);
    return 0;
  }
  // Catches what the exact forms left over: --autostart=an prints the usage on stderr and gives 2
  // rather than starting an agent.
  if (argument.starts_with("--autostart")) {
    std::fputs(std::string(kUsage).c_str(), stderr);
    return 2;
  }
  // Anything else starts the agent, among it test=ja, --einstellungen and unknown options.
  return std::nullopt;
}

}  // namespace kovalo
