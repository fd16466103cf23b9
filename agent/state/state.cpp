/*
 * Defines the variables that the agent's threads share, with their start values. ResetAgentState
 * sets them back one after another, not as one step, so no other thread may be using them
 * meanwhile; it leaves FILEPATH and STOP_FILE alone.
 */
#include "agent/state/state.h"

#include "platform/gui/dialog.h"
#include "platform/instance_lock.h"

namespace kovalo {

AssocRef aConf;
std::atomic<bool> SERVER_OK{true};
std::atomic<bool> DOWNLOAD_OK{true};
std::atomic<bool> UPLOAD_OK{true};
std::atomic<int> RETRY_COUNTER{0};
AssocRef AKN_ERRORS;
std::string MELDUNGSTEXT;
std::atomic<std::int64_t> MELDEZEIT{0};
std::atomic<std::int64_t> LAST_DOWNLOAD{0};
std::atomic<bool> TESTBETRIEB{false};
std::atomic<bool> FEHLER_WIEDERHOLT_ANZEIGEN{true};
std::atomic<bool> INFO_ANZEIGEN{true};
SharedText NO_ANSWER_REASON;
std::shared_ptr<platform::gui::Dialog> oQQBOX;
std::mutex QQBOX_MUTEX;

std::string FILEPATH;
// Destroying the lock through unique_ptr needs its full type, hence the include of
// instance_lock.h.
std::unique_ptr<platform::InstanceLock> STOP_FILE;

void ResetAgentState() {
  aConf.reset();
  SERVER_OK = true;
  DOWNLOAD_OK = true;
  UPLOAD_OK = true;
  RETRY_COUNTER = 0;
  AKN_ERRORS.reset();
  MELDUNGSTEXT.clear();
  MELDEZEIT = 0;
  LAST_DOWNLOAD = 0;
  TESTBETRIEB = false;
  FEHLER_WIEDERHOLT_ANZEIGEN = true;
  INFO_ANZEIGEN = true;
  NO_ANSWER_REASON.Set("");
  {
    std::lock_guard lock(QQBOX_MUTEX);
    oQQBOX.reset();
  }
}

}  // namespace kovalo
