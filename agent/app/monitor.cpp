#include "agent/app/monitor.h"

#include <chrono>
#include <deque>
#include <optional>

#include "agent/app/app.h"
#include "agent/state/journal.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/crash_record.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/process.h"
#include "platform/supervision.h"

namespace kovalo {

namespace {

using Clock = std::chrono::steady_clock;

// Crashes in a row that far apart are a loop that another start will not
// mend: the monitor gives up and leaves a note for the next start.
constexpr std::size_t kCrashesBeforeGivingUp = 5;
constexpr auto kCrashWindow = std::chrono::minutes(10);
// 1, 2, 4, 8, 8 ... seconds: back within 10 s, without a busy loop.
constexpr auto kFirstPause = std::chrono::seconds(1);
constexpr auto kLongestPause = std::chrono::seconds(8);
constexpr int kRecordsKept = 3;

constexpr const char* kGivenUpNote = "neustart_aufgegeben.txt";

// An end that a start again would undo: the user or the system wanted it.
bool EndedOnPurpose(const platform::RunEnd& end) {
  if (end.stop_requested) return true;
  // Sent to the run alone: a kill from a terminal, the session's end.
  if (end.signalled) return end.stop_signal;
  return end.code == 0 || end.code == kExitNotStarted || end.code == kExitEndedBySetup;
}

// What the monitor ends with: what the user started sees the run's own
// outcome, a refused start as 1 as before the monitor.
int OutwardStatus(const platform::RunEnd& end) {
  if (end.signalled) return end.stop_requested ? 0 : 128 + end.code;
  if (end.code == kExitNotStarted) return 1;
  if (end.code == kExitEndedBySetup) return 0;
  return end.code;
}

void GiveUp(std::size_t crashes) {
  const std::string text = "nach " + std::to_string(crashes) +
                           " unerwarteten Enden in kurzer Zeit nicht mehr neu gestartet";
  Journal(JournalTopic::kAgent, text);
  platform::CreateFolders(CrashFolder());
  platform::ReplaceFileWhole(CrashFolder() + kGivenUpNote, text + "\r\n");
}

}  // namespace

std::string CrashFolder() {
  return FILEPATH + "absturz" + platform::FolderSeparator();
}

bool BecomeMonitorUnlessAgentRun() {
  if (platform::IsAgentRun()) return platform::IsRestartRun();
  const std::optional<std::string> folder = platform::DataFolder();
  // Without a data folder there is nothing to record; the agent says why.
  if (!folder) return false;
  FILEPATH = *folder;

  std::deque<Clock::time_point> crashes;
  bool restart = false;
  for (;;) {
    switch (platform::LaunchAgentRun(restart)) {
      case platform::Launched::kAgentHere:
        return restart;
      case platform::Launched::kFailed:
        // No monitor then, but an agent all the same.
        return restart;
      case platform::Launched::kStarted:
        break;
    }
    const platform::RunEnd end = platform::WaitForAgentRun();
    if (EndedOnPurpose(end)) platform::EndProcess(OutwardStatus(end));
    // The display went away with the session: nothing to come back to.
    if (!platform::SessionGoesOn()) {
      Journal(JournalTopic::kAgent, "beendet mit der Sitzung (" + end.cause + ")");
      platform::EndProcess(0);
    }
    Journal(JournalTopic::kAgent, "vorheriger Lauf unerwartet beendet: " + end.cause);
    platform::PruneCrashRecords(CrashFolder(), kRecordsKept);

    const auto now = Clock::now();
    crashes.push_back(now);
    while (!crashes.empty() && now - crashes.front() > kCrashWindow) crashes.pop_front();
    if (crashes.size() >= kCrashesBeforeGivingUp) {
      GiveUp(crashes.size());
      platform::EndProcess(1);
    }
    auto pause = kFirstPause * (1 << std::min<std::size_t>(crashes.size() - 1, 3));
    if (pause > kLongestPause) pause = kLongestPause;
    if (!platform::PauseMonitor(pause)) platform::EndProcess(0);
    if (!platform::SessionGoesOn()) platform::EndProcess(0);
    restart = true;
  }
}

void PrepareCrashRecords() {
  platform::RecordCrashes(CrashFolder(), KOVALO_VERSION_TEXT);
  const std::string note = CrashFolder() + kGivenUpNote;
  if (!platform::FileExists(note)) return;
  platform::EraseFile(note);
  Journal(JournalTopic::kAgent, "nach wiederholten Abstuerzen von Hand wieder gestartet");
  platform::gui::ShowMessageBox(
      platform::AnsiToLocal(
          "Der Kovalo Agent wurde zuletzt mehrmals kurz hintereinander unerwartet beendet "
          "und deshalb nicht mehr neu gestartet.\nBerichte dazu liegen im Ordner ") +
          CrashFolder(),
      std::string("Kovalo Agent"), platform::CodePage::Local);
}

}  // namespace kovalo
