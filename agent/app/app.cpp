#include "agent/app/app.h"

#include <chrono>

#include "agent/app/main_window.h"
#include "agent/app/monitor.h"
#include "agent/app/settings_request.h"
#include "agent/app/tick.h"
#include "agent/exchange/download.h"
#include "agent/exchange/folder_work.h"
#include "agent/foundation/text_helpers.h"
#include "agent/state/config_file.h"
#include "agent/state/journal.h"
#include "agent/state/quit.h"
#include "agent/state/state.h"
#include "agent/ui/config_window.h"
#include "agent/ui/help.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "platform/timer.h"
#include "platform/transfer.h"

namespace kovalo {

namespace {
constexpr int kTimerInterval = 500;  // hundredths of a second
// A download answer arriving at the end of the run gets this long to finish;
// the setup's close request waits 10 s, a session's end about as long.
constexpr std::chrono::seconds kArrivingGrace{7};
// Storing it, when its folder is a share that stopped answering, this long.
constexpr std::chrono::seconds kFolderGraceAtQuit{2};

// What AppQuit does before it releases the lock and ends the process.
void Shutdown(platform::gui::Dialog* oDlg) {
  // A transfer to a dead service must not hold up the end: the running tick
  // then finishes at once with "no answer". A download answer that is
  // arriving may finish (the service counts it as handed out), within what
  // the end of a session allows.
  platform::AbortTransfersAfterArriving(kArrivingGrace);
  // Nor a share that stopped answering: after the grace for the answer and
  // a little for storing it, the tick waits for its folders no longer.
  AbandonFolderWork(kArrivingGrace + kFolderGraceAtQuit);
  platform::SetTimerEvent(0, [] {});
  // An answer that not even the inbox could take is written now, wherever
  // it can go; what could go nowhere is named.
  if (const std::string lost = SaveUnsavedAtQuit(); !lost.empty())
    Journal(JournalTopic::kDownload,
            "verloren beim Beenden (weder im Eingang noch in einem Ordner zu speichern):" + lost);
  // After the last tick's lines; an agent that never held the lock never
  // started.
  if (STOP_FILE) Journal(JournalTopic::kAgent, "beendet");
  if (oDlg != nullptr) {
    oDlg->Hide();
    oDlg->Destroy();
  }
}

}  // namespace

bool IsTestMode(const std::optional<std::string>& pa) {
  return AllTrim(pa.value_or("")).find("test=ja") != std::string::npos;
}

void Main(std::optional<std::string> pa, bool open_settings) {
  SetQuitProcedure(Shutdown);
  TESTBETRIEB = IsTestMode(pa);

  // No window before the lock: a second start must not paint a square over
  // the running agent's (hiding its colour) before it learns that it is
  // the second. Until the square exists, an end goes without one.
  // Without APPDATA the desktop's per-user data folder takes its place.
  const std::optional<std::string> folder = platform::DataFolder();
  if (!folder) {
    platform::gui::ShowMessageBox(
        "Der Datenordner ist unbekannt: weder APPDATA noch HOME sind gesetzt.");
    AppQuit(nullptr);
  }
  FILEPATH = *folder;

  aConf = READ_CONFIG(nullptr);
  INFO_ANZEIGEN = aConf->r("disp_info", "j").Text() == "j";
  FEHLER_WIEDERHOLT_ANZEIGEN = aConf->r("disp_err_c", "j").Text() == "j";

  const std::string lock_path = FILEPATH + "kovalo.blk";
  platform::LockAttempt lock = platform::InstanceLock::Take(lock_path);
  if (!lock.lock) {
    if (lock.refusal.held_elsewhere) {
      platform::gui::ShowMessageBox("Das Programm kann nur ein mal gestartet werden.",
                                    "Der Kovalo Agent laeuft bereits!");
    } else {
      // No other agent runs: the user must learn what stands in the way, as
      // the system words it, to remove it.
      platform::gui::ShowMessageBox(
          "Die Sperrdatei " + lock_path + " kann nicht angelegt werden:\n" + lock.refusal.reason,
          "Der Kovalo Agent kann nicht starten", platform::CodePage::Local);
    }
    // The file stays untouched, whoever holds it: no AppQuit here.
    platform::EndProcess(kExitNotStarted);
  }
  STOP_FILE = std::move(lock.lock);
  Journal(JournalTopic::kAgent, std::string("gestartet, Version ") + KOVALO_VERSION_TEXT +
                                    (TESTBETRIEB ? " TESTBETRIEB" : ""));
  PrepareCrashRecords();
  JournalTickFailures();

  std::shared_ptr<platform::gui::Dialog> oDlg = CreateMainWindow();
  MainDrawingArea drawingArea(oDlg.get());
  // Docking, another primary screen or a remote session of another size
  // would leave the square mid-screen or nowhere: back to its corner.
  platform::gui::OnScreensChanged([dlg = oDlg.get()] {
    platform::gui::PlaceWindow(*dlg,
                               TopRightPos(dlg->Bounds().size, platform::gui::PrimaryScreen()));
  });
  AnswerSettingsRequests(oDlg.get());

  // Only the prompt looks at the customer number here: every request takes
  // it afresh from the key it sends, so a key typed now counts at once.
  if (SerialOf(aConf->r("key", "").Text()).empty()) {
    drawingArea.ShowKeyMissing();
    platform::gui::ShowMessageBox("Bitte Kundenschluessel eingeben");
    OpenSettings(oDlg.get());
  } else if (open_settings) {
    // Started for the settings while no agent ran: the timer starts once
    // the window is closed, as after the prompt.
    OpenSettings(oDlg.get());
  }

  AKN_ERRORS = Assoc::New();
  platform::gui::Dialog* dlg = oDlg.get();
  platform::SetTimerEvent(kTimerInterval, [dlg, &drawingArea] { TIMER(dlg, &drawingArea); });

  platform::gui::RunEventLoop();
  AppQuit(oDlg.get());
}

}  // namespace kovalo
