/*
 * Builds the status square and keeps its colour, mark and tooltip in step. CreateMainWindow sets
 * up the dialog and its handlers; MainDrawingArea then repaints it through a plain pointer, so the
 * dialog has to outlive it. Each status colour is turned into words by StatusToolTip and into a
 * shape by StatusMarkOf, while the area remembers the times of the last exchange and the last
 * success between calls.
 */
#include "agent/app/main_window.h"

#include "agent/app/settings_request.h"
#include "agent/exchange/status_colour.h"
#include "agent/state/quit.h"
#include "agent/state/state.h"
#include "agent/ui/config_window.h"
#include "agent/ui/help.h"
#include "platform/clock.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"

namespace kovalo {

namespace {
constexpr double kSquare = 12;
constexpr int kColourAfterStart = kColourHealthy;
}  // namespace

std::string StatusToolTip(int colour, const std::string& last_exchange,
                          const std::string& no_answer_reason, const std::string& last_success) {
  std::string state;
  // A colour without a case still gets a text, its bare number, so an added status colour needs a
  // case here and perhaps one in StatusMarkOf.
  switch (colour) {
    case kColourHealthy:
      state = "Verbindung in Ordnung";
      break;
    case kColourError:
      state = "Fehler beim Austausch";
      break;
    case kColourNoAnswer:
      state = no_answer_reason.empty() ? "Keine Antwort vom Dienst"
                                       : "keine Antwort: " + no_answer_reason;
      break;
    case kColourInFlight:
      // A single code page byte, not UTF-8. A hex escape takes in all hex digits that follow; it
      // ends here because "u" is none.
      state = "Anfrage l\xE4uft";
      break;
    default:
      state = "Status " + std::to_string(colour);
      break;
  }
  return "Kovalo Agent: " + state + "\nLetzter Austausch: " +
         (last_exchange.empty() ? std::string("noch keiner") : last_exchange) +
         "\nzuletzt erfolgreich: " +
         (last_success.empty() ? std::string("noch nicht seit dem Start") : last_success);
}

StatusMark StatusMarkOf(int colour) {
  using platform::gui::Mark;
  namespace c = platform::gui::colour;
  switch (colour) {
    case kColourInFlight:
      return {Mark::Frame, c::kBackground};  // white around black
    case kColourError:
      return {Mark::Notch, c::kNeutral};
    case kColourNoAnswer:
      return {Mark::Dash, c::kNeutral};
    default:
      return {};
  }
}

void MainDrawingArea::setColorBG(int colour) {
  // Every colour but "in flight" ends an exchange.
  const platform::LocalDateTime now = platform::LocalNow();
  // Errors and missing answers count as exchanges too; while a request is in flight the tooltip
  // keeps the previous time.
  if (colour != kColourInFlight) last_exchange_ = platform::TimeText(now);
  if (colour == kColourHealthy) {
    // "dd.mm." and "hh:mm" of the platform's texts.
    last_success_ =
        platform::DateText(now).substr(0, 6) + " " + platform::TimeText(now).substr(0, 5);
  }
  // The mark is set on every change, also when it is None, since otherwise the notch of an earlier
  // error would stay on a healthy square.
  const StatusMark mark = StatusMarkOf(colour);
  dialog_->SetBackground(colour);
  dialog_->SetMark(mark.mark, mark.colour);
  dialog_->SetToolTip(StatusToolTip(colour, last_exchange_,
                                    colour == kColourNoAnswer ? NO_ANSWER_REASON.Get() : "",
                                    last_success_));
}

// Leaves both remembered times alone. Main calls it before the timer starts, and the next
// setColorBG replaces its colour and text.
void MainDrawingArea::ShowKeyMissing() {
  const StatusMark mark = StatusMarkOf(kColourError);
  dialog_->SetBackground(kColourError);
  dialog_->SetMark(mark.mark, mark.colour);
  dialog_->SetToolTip("Kovalo Agent: Kein Kundenschl\xFCssel eingegeben");
}

std::shared_ptr<platform::gui::Dialog> CreateMainWindow() {
  using namespace platform::gui;
  DialogSettings settings;
  settings.task_list = false;
  // Above other windows: a square hidden behind a window tells nothing.
  settings.always_on_top = true;
  settings.title_bar = false;
  settings.min_button = false;
  settings.max_button = false;
  settings.border = 4;
  // In its corner also where the desktop places windows itself.
  settings.pinned = true;

  const Size size{kSquare, kSquare};
  std::shared_ptr<Dialog> oDlg =
      Dialog::Create(nullptr, TopRightPos(size, PrimaryScreen()), size, settings);
  // The handlers capture the plain pointer: a shared_ptr held by the dialog's own handlers would
  // keep the dialog alive for good.
  Dialog* self = oDlg.get();
  oDlg->OnClose([self] { AppQuit(self); });
  oDlg->SetBackground(kColourAfterStart);
  // Before the first exchange the empty times read "noch keiner" and "noch nicht seit dem Start",
  // although the colour already says healthy.
  oDlg->SetToolTip(StatusToolTip(kColourAfterStart, ""));
  // Goes through OpenSettings, which brings an open settings window to the front instead of
  // nesting a second one.
  oDlg->OnMouseDown([self] { OpenSettings(self); });
  oDlg->OnQuit([self] { AppQuit(self); });
  // Shown last, so the square never appears without its colour, tooltip and handlers.
  oDlg->Show();
  return oDlg;
}

}  // namespace kovalo
