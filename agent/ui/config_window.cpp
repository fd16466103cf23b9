/*
 * Builds the settings window, runs it in a modal loop and destroys it afterwards. The text fields
 * are filled from aConf and go back to it and to config.ini only through "Speichern", whereas the
 * check boxes change their shared flags at once. Closing the window merely ends the loop; quitting
 * goes through AppQuit, which does not return. aConf must be set before the window opens, since
 * each field reads it without a check.
 */
#include "agent/ui/config_window.h"

#include <memory>
#include <string>

#include "agent/state/config_file.h"
#include "agent/state/quit.h"
#include "agent/state/state.h"
#include "agent/ui/help.h"
#include "agent/ui/log_viewer.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/shell.h"

namespace kovalo {

namespace {

using platform::gui::Dialog;
using platform::gui::Point;
using platform::gui::Size;

const Size kWindowSize{496, 278};
constexpr int kVersionText = 3002;  // string resource
const Size kButtonSize{100, 32};

// Puts a right-aligned label and an entry field on one row and fills the field from aConf. The
// label ends at 112 and the field starts at 124, which leaves a gap of 12. The returned pointer
// lets the save handler read the field later.
std::shared_ptr<platform::gui::Sle> FieldRow(Dialog& dlg, double y, const std::string& label,
                                             double width, int max_length,
                                             const std::string& config_key, bool conceal = false) {
  using namespace platform::gui;
  StaticSettings caption;
  caption.caption = label;
  caption.options = align::kRight | align::kVCentre;
  caption.clip_siblings = true;
  Static::Create(dlg, Point{12, y}, Size{100, 20}, caption);

  SleSettings field;
  field.max_length = max_length;
  field.tab_stop = true;
  field.background = colour::kSysEntryBackground;
  field.conceal = conceal;
  std::shared_ptr<Sle> sle = Sle::Create(dlg, Point{124, y}, Size{width, 20}, field);
  // Settings are local names (paths in any script); the field shows a stored
  // value whole even when it is longer than what may be typed.
  sle->SetData(aConf->r(config_key, "").Text(), platform::CodePage::Local);
  return sle;
}

// The handler keeps a reference to `option`, so the flag must outlive the box; the callers pass
// globals. A click takes effect at once, but reaches config.ini only when SaveConfig runs.
void CheckBoxRow(Dialog& dlg, Point pos, double width, const std::string& caption,
                 std::atomic<bool>& option) {
  platform::gui::CheckBoxSettings box;
  box.caption = caption;
  box.selection = option;
  platform::gui::CheckBox::Create(dlg, pos, Size{width, 40}, box)
      ->OnSelected([&option](bool selected) { option = selected; });
}

// Whatever `action` captures by reference or plain pointer must stay valid as long as the button
// can be pressed.
void Button(Dialog& dlg, Point pos, const std::string& caption, std::function<void()> action) {
  platform::gui::PushButtonSettings button;
  button.caption = caption;
  button.tab_stop = true;
  button.background = platform::gui::colour::kSysButtonFace;
  button.foreground = platform::gui::colour::kSysButtonText;
  platform::gui::PushButton::Create(dlg, pos, kButtonSize, button)->OnActivate(std::move(action));
}

}  // namespace

void Konfigfenster(platform::gui::Dialog* oParent) {
  using namespace platform::gui;

  DialogSettings settings;
  settings.task_list = true;
  settings.icon = true;
  settings.title = "Kovalo Agent " + LoadResourceText(kVersionText).value_or("") +
                   (TESTBETRIEB ? " TESTBETRIEB" : "");
  settings.always_on_top = false;
  settings.title_bar = true;
  settings.min_button = true;
  settings.max_button = false;
  settings.border = 4;
  std::shared_ptr<Dialog> oDlg =
      Dialog::Create(oParent, CenterPos(kWindowSize, PrimaryScreen()), kWindowSize, settings);

  // Declared before the handlers, which capture it by reference; it lives until after the window
  // has been destroyed.
  ModalLoop loop;
  oDlg->OnClose([&loop] { loop.Exit(); });
  // Passes on the parent, not this window, as the dialog for the quit procedure.
  oDlg->OnQuit([oParent] { AppQuit(oParent); });
  oDlg->SetFont("8.Arial");
  oDlg->Show();

  // The key is the agent's credential: the field shows bullets, not the key.
  double y_pos = 225;
  const double y_a = 30;
  auto oKey = FieldRow(*oDlg, y_pos, "Lizenzschluessel", 336, 100, "key", true);
  y_pos -= y_a;
  auto oUpl = FieldRow(*oDlg, y_pos, "Upload Belegungen", 336, 200, "uploadfile");
  y_pos -= y_a;
  auto oUpo = FieldRow(*oDlg, y_pos, "Upload Objektinfo", 336, 200, "uploadobjfile");
  y_pos -= y_a;
  auto oDow = FieldRow(*oDlg, y_pos, "Download Ordner", 336, 200, "downloads");
  // Row 105 continues the steps of 30 after 135. The field is only 20 wide and ends at 144,
  // leaving room for the check boxes from 165 on.
  auto oAgn = FieldRow(*oDlg, 105, "Agent Nummer", 20, 100, "agent");

  // 150 pixels cut the longer caption short; it takes the row up to the
  // next box (the box and its caption need 157 in the installed sans face).
  CheckBoxRow(*oDlg, Point{165, 93}, 170, "Fehler wiederholt anzeigen", FEHLER_WIEDERHOLT_ANZEIGEN);
  CheckBoxRow(*oDlg, Point{335, 93}, 150, "Info anzeigen", INFO_ANZEIGEN);

  // A plain pointer, so that the log handlers add no reference to the dialog; oDlg keeps it alive
  // until this function returns.
  Dialog* self = oDlg.get();
  Button(*oDlg, Point{248, 56}, "Reset Error", [] {
    RETRY_COUNTER = 0;
    if (AKN_ERRORS) AKN_ERRORS->zap();  // also before the first tick
  });
  // Reads aConf at the click, so a path typed into the field counts only after "Speichern".
  // FILEPATH is the fallback.
  Button(*oDlg, Point{24, 56}, "Download Ordner",
         [] { platform::OpenWithDesktop(aConf->r("downloads", FILEPATH).Text()); });
  Button(*oDlg, Point{136, 56}, "Daten Ordner", [] { platform::OpenWithDesktop(FILEPATH); });
  Button(*oDlg, Point{360, 16}, "Dienst beenden", [&loop, oParent] {
    loop.Exit();
    AppQuit(oParent);
  });
  // The captured pointers keep the fields alive for the handler. SPEICHERN takes them in another
  // order than the rows, with the object file last; all are of one type, so the compiler would not
  // notice a swap.
  Button(*oDlg, Point{24, 16}, "Speichern",
         [oKey, oUpl, oDow, oAgn, oUpo] { SPEICHERN(*oKey, *oUpl, *oDow, *oAgn, *oUpo); });
  Button(*oDlg, Point{136, 16}, "Upload LOG",
         [self] { ShowExchangeLog("upload.log", JournalTopic::kUpload, self); });
  Button(*oDlg, Point{248, 16}, "Download LOG",
         [self] { ShowExchangeLog("download.log", JournalTopic::kDownload, self); });
  Button(*oDlg, Point{360, 56}, "Hilfe", [] { Hilfe("agent"); });

  oDlg->Show();
  oDlg->SetModal(true);
  SavedFocus focus = SetAppFocus(*oDlg);
  loop.Run();
  // Undoes the set-up once the loop has ended: modal state off, window gone, and only then the
  // focus back to where it was.
  oDlg->SetModal(false);
  oDlg->Destroy();
  focus.Restore();
}

}  // namespace kovalo
