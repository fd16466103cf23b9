#include "agent/app/monitor.h"

#include <algorithm>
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
// The newest record the journal has a line about.
constexpr const char* kReportedNote = "gemeldet.txt";

// The newest crash record's name without its extension; empty when none.
std::string NewestRecord() {
  std::string newest;
  for (const std::string& name : platform::ListFolder(CrashFolder())) {
    if (!name.starts_with("absturz-") || !(name.ends_with(".txt") || name.ends_with(".dmp")))
      continue;
    newest = std::max(newest, name.substr(0, name.size() - 4));
  }
  return newest;
}

void NoteReported(const std::string& record) {
  if (!record.empty()) platform::ReplaceFileWhole(CrashFolder() + kReportedNote, record);
}

// What the record says ended the run: its signal or exception.
std::string CauseIn(const std::string& record) {
  std::string text;
  platform::ReadWholeFile(CrashFolder() + record + ".txt", text);
  for (const char* label : {"Signal: ", "Ausnahme: "}) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) continue;
    const std::size_t from = at + std::string(label).size();
    const std::string word = text.substr(from, text.find_first_of(" \r\n", from) - from);
    return std::string(label) == "Signal: " ? word : "Ausnahme " + word;
  }
  return "Absturz";
}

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
    NoteReported(NewestRecord());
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
  // A crash that no monitor saw (one run without it, or a monitor that
  // went down with it) is journaled now, from its record.
  const std::string newest = NewestRecord();
  std::string reported;
  platform::ReadWholeFile(CrashFolder() + kReportedNote, reported);
  if (!newest.empty() && newest != reported) {
    Journal(JournalTopic::kAgent, "vorheriger Lauf unerwartet beendet: " + CauseIn(newest));
    NoteReported(newest);
    platform::PruneCrashRecords(CrashFolder(), kRecordsKept);
  }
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
