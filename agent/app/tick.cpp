#include "agent/app/tick.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "agent/app/wake_up.h"
#include "agent/exchange/download.h"
#include "agent/exchange/envelope.h"
#include "agent/exchange/folder_work.h"
#include "agent/exchange/status_colour.h"
#include "agent/exchange/upload.h"
#include "agent/state/journal.h"
#include "agent/state/state.h"
#include "agent/ui/qqbox.h"
#include "platform/timer.h"

namespace kovalo {

namespace {

constexpr int kRetryPause = 24;              // ticks skipped after a failed attempt
constexpr std::int64_t kDisplaySeconds = 4;  // a box stays longer than this

std::mutex& CyclesMutex() {
  static std::mutex m;
  return m;
}
TickCycles& TestCycles() {
  static TickCycles cycles;
  return cycles;
}

bool RunHousekeeping(DrawingArea* drawingArea) {
  TickCycles cycles;
  {
    std::lock_guard lock(CyclesMutex());
    cycles = TestCycles();
  }
  std::function<bool()> housekeeping = cycles.housekeeping;
  if (!housekeeping && !cycles.download) housekeeping = DownloadHousekeeping;
  if (!housekeeping) return false;
  // The holding folder is local, the download folder may be a share: on the
  // folder thread, so that a share that stopped answering holds no tick.
  static std::atomic<bool> was_late{false};
  const auto moved = std::make_shared<std::atomic<bool>>(false);
  if (!RunFolderWork([housekeeping, moved] { *moved = housekeeping(); })) {
    was_late = true;
    ReportFolderLate(drawingArea);
    return false;
  }
  // Folders that answer again end the retry pause as well.
  return *moved || was_late.exchange(false);
}

void JournalTickFailure(const std::string& what) {
  Journal(JournalTopic::kAgent, "Fehler im Takt: " + what);
}

// Runs one cycle; what it throws is journaled and the cycle counts as
// failed, so that the rest of the tick (the other cycle, the messages) goes
// on and the square leaves its in-flight colour.
bool RunGuarded(const std::function<void()>& cycle) {
  std::string failure;
  try {
    cycle();
    return true;
  } catch (const std::exception& e) {
    failure = e.what();
    if (failure.empty()) failure = "Ausnahme ohne Text";
  } catch (...) {
    failure = "unbekannte Ausnahme";
  }
  JournalTickFailure(failure);
  return false;
}

void RunCycles(platform::gui::Dialog* oDlg, DrawingArea* drawingArea) {
  TickCycles cycles;
  {
    std::lock_guard lock(CyclesMutex());
    cycles = TestCycles();
  }
  const auto download = cycles.download ? cycles.download : [&] { DOWNLOAD(oDlg, drawingArea); };
  if (!RunGuarded(download)) {
    DOWNLOAD_OK = false;
    FARBE_AKTIV(false, drawingArea);
  }
  const auto upload = cycles.upload ? cycles.upload : [&] { UPLOAD(oDlg, drawingArea); };
  if (!RunGuarded(upload)) {
    UPLOAD_OK = false;
    FARBE_AKTIV(false, drawingArea);
  }
}

}  // namespace

void SetCyclesForTesting(TickCycles cycles) {
  std::lock_guard lock(CyclesMutex());
  TestCycles() = std::move(cycles);
}

void TIMER(platform::gui::Dialog* oDlg, DrawingArea* drawingArea) {
  AUFGEWACHT();
  // Received files that wait (an answer only in memory, the inbox, the
  // holding folder) move on at every tick; once they have, or room is back,
  // the next attempt runs now instead of after the retry pause.
  if (RunHousekeeping(drawingArea) && !(DOWNLOAD_OK && UPLOAD_OK)) RETRY_COUNTER = 0;
  if (DOWNLOAD_OK && UPLOAD_OK) {
    RunCycles(oDlg, drawingArea);
    RETRY_COUNTER = 0;
  } else if (RETRY_COUNTER > 0) {
    --RETRY_COUNTER;
  } else {
    RETRY_COUNTER = kRetryPause;
    LAST_DOWNLOAD = 0;
    RunCycles(oDlg, drawingArea);
  }
  Meldungen();
}

void JournalTickFailures() {
  platform::SetTimerErrorHook(JournalTickFailure);
}

void Meldungen() {
  const int farbe = (DOWNLOAD_OK && UPLOAD_OK) ? kColourHealthy : kColourError;
  const std::int64_t jetzt = std::stoll(TIMESTAMP());
  // A text held while the user was busy counts its display time from when
  // its box really comes.
  if (MELDUNG_ZEIGEN(MELDUNGSTEXT, farbe)) MELDEZEIT = jetzt;
  MELDUNGSTEXT.clear();
  // MELDEZEIT 0 means no box is being timed. The absolute difference also closes a box when the
  // clock was set back, which would otherwise keep it open until the old time came round again.
  if (MELDEZEIT > 0 && std::llabs(jetzt - MELDEZEIT) > kDisplaySeconds) {
    CLOSE_QQBOX();
    MELDEZEIT = 0;
  }
}

}  // namespace kovalo
