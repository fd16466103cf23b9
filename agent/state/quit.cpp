#include "agent/state/quit.h"

#include <utility>

#include "agent/state/state.h"
#include "platform/instance_lock.h"
#include "platform/process.h"

namespace kovalo {

namespace {
QuitProcedure& Procedure() {
  static QuitProcedure procedure;
  return procedure;
}
}  // namespace

void SetQuitProcedure(QuitProcedure procedure) {
  Procedure() = std::move(procedure);
}

void AppQuit(platform::gui::Dialog* oDlg) {
  if (Procedure()) Procedure()(oDlg);
  // Erases the lock file only while this agent holds it.
  STOP_FILE.reset();
  platform::EndProcess(0);
}

}  // namespace kovalo
