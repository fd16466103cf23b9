#include "agent/ui/config_window.h"

#include <memory>
#include <string>

#include "agent/state/config_file.h"
#include "agent/state/quit.h"
#include "agent/state/state.h"
#include "agent/ui/config_window_checks.h"
#include "agent/ui/help.h"
#include "agent/ui/log_viewer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/gui/choosers.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/shell.h"

namespace kovalo {

namespace {

using platform::CodePage;
using platform::gui::Dialog;
using platform::gui::Point;
using platform::gui::Size;

const Size kWindowSize{496, 278};
constexpr int kVersionText = 3002;  // string resource
const Size kButtonSize{100, 32};
// Beside the 336-pixel fields, inside the window's right edge.
constexpr double kChooserX = 464;
const Size kChooserSize{22, 20};
const std::string kQuestionTitle = "Kovalo Agent";

enum class Chooser { None, Folder, File };

struct FieldRowSpec {
  double y;
  std::string label;  // with its access key
  double width;
  int max_length;
  std::string config_key;
  bool conceal = false;
  Chooser chooser = Chooser::None;
  std::string chooser_name;  // what screen readers call the chooser button
};

std::shared_ptr<platform::gui::Sle> FieldRow(Dialog& dlg, const FieldRowSpec& row) {
  using namespace platform::gui;
  StaticSettings caption;
  caption.caption = row.label;
  caption.options = align::kRight | align::kVCentre;
  caption.clip_siblings = true;
  caption.mnemonic = true;
  std::shared_ptr<Static> label = Static::Create(dlg, Point{12, row.y}, Size{100, 20}, caption);

  SleSettings field;
  field.max_length = row.max_length;
  field.tab_stop = true;
  field.background = colour::kSysEntryBackground;
  field.conceal = row.conceal;
  field.label = label;
  std::shared_ptr<Sle> sle = Sle::Create(dlg, Point{124, row.y}, Size{row.width, 20}, field);
  // Settings are local names (paths in any script); the field shows a stored
  // value whole even when it is longer than what may be typed.
  sle->SetData(aConf->r(row.config_key, "").Text(), CodePage::Local);

  if (row.chooser != Chooser::None) {
    PushButtonSettings button;
    button.caption = "...";
    button.accessible_name = row.chooser_name;
    button.background = colour::kSysButtonFace;
    button.foreground = colour::kSysButtonText;
    const bool folder = row.chooser == Chooser::Folder;
    PushButton::Create(dlg, Point{kChooserX, row.y}, kChooserSize, button)
        ->OnActivate([&dlg, sle, folder, title = row.chooser_name] {
          const std::string now = sle->GetData(CodePage::Local);
          // Several upload files are separated by ";": the chooser starts at
          // the first and its choice replaces the field.
          const std::string start = now.substr(0, now.find(';'));
          const std::optional<std::string> chosen =
              folder ? ChooseFolder(dlg, title, start) : ChooseFile(dlg, title, start);
          if (chosen) sle->SetData(*chosen, CodePage::Local);
        });
  }
  return sle;
}

void CheckBoxRow(Dialog& dlg, Point pos, double width, const std::string& caption,
                 std::atomic<bool>& option) {
  platform::gui::CheckBoxSettings box;
  box.caption = caption;
  box.selection = option;
  box.tab_stop = true;
  platform::gui::CheckBox::Create(dlg, pos, Size{width, 40}, box)
      ->OnSelected([&option](bool selected) { option = selected; });
}

void Button(Dialog& dlg, Point pos, const std::string& caption, std::function<void()> action,
            bool default_button = false) {
  platform::gui::PushButtonSettings button;
  button.caption = caption;
  button.tab_stop = true;
  button.background = platform::gui::colour::kSysButtonFace;
  button.foreground = platform::gui::colour::kSysButtonText;
  button.default_button = default_button;
  platform::gui::PushButton::Create(dlg, pos, kButtonSize, button)->OnActivate(std::move(action));
}

// What the window holds: the five fields and the two options.
struct Entered {
  std::string key, upl, upo, dow, agn;
  bool err = false, info = false;
  bool operator==(const Entered&) const = default;
};

struct Fields {
  std::shared_ptr<platform::gui::Sle> key, upl, upo, dow, agn;
  Entered Read() const {
    return {key->GetData(CodePage::Local), upl->GetData(CodePage::Local),
            upo->GetData(CodePage::Local), dow->GetData(CodePage::Local),
            agn->GetData(CodePage::Local), FEHLER_WIEDERHOLT_ANZEIGEN.load(),
            INFO_ANZEIGEN.load()};
  }
};

// The settings the exchange reads, as stored now.
std::string ExchangeSettings() {
  std::string all;
  for (const char* name : {"key", "uploadfile", "uploadobjfile", "downloads", "agent", "proxy"}) {
    all += aConf->r(name, "").Text() + '\n';
  }
  return all;
}

// The window's state between its callbacks (GUI thread).
struct Session {
  Fields fields;
  Entered saved;  // what config.ini holds (or held when the window opened)
  std::shared_ptr<platform::gui::Static> status;

  // "Speichern": false when the user went back to the settings instead.
  bool Save() {
    const Entered now = fields.Read();
    const std::vector<std::string> problems =
        SettingsProblemsInTime(now.upl, now.upo, now.dow, platform::FolderSeparator() == '\\');
    if (!problems.empty() &&
        platform::gui::AskMessageBox(SettingsProblemsQuestion(problems),
                                     kQuestionTitle + ": Einstellungen pr\xC3\xBC"
                                                      "fen",
                                     false, platform::gui::Answer::No,
                                     CodePage::Local) != platform::gui::Answer::Yes) {
      status->SetText("Nicht gespeichert", CodePage::Local);
      return false;
    }
    const std::string before = ExchangeSettings();
    SPEICHERN(*fields.key, *fields.upl, *fields.dow, *fields.agn, *fields.upo);
    if (ExchangeSettings() != before) {
      // A corrected key or folder is tried at the next tick, not after the
      // retry pause, and what the service says then is shown again.
      RETRY_COUNTER = 0;
      LAST_DOWNLOAD = 0;
      if (AKN_ERRORS) AKN_ERRORS->zap();
    }
    saved = now;
    status->SetText("Gespeichert um " + platform::TimeText(platform::LocalNow()), CodePage::Local);
    return true;
  }

  // Before the window goes: true when it may go.
  bool MayLeave() {
    if (fields.Read() == saved) return true;
    switch (platform::gui::AskMessageBox(
        "Die ge\xC3\xA4nderten Einstellungen sind noch nicht gespeichert.\n\nJetzt speichern?",
        kQuestionTitle, true, platform::gui::Answer::Yes, CodePage::Local)) {
      case platform::gui::Answer::Yes:
        return Save();
      case platform::gui::Answer::No:
        return true;
      case platform::gui::Answer::Cancel:
        break;
    }
    return false;
  }
};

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

  ModalLoop loop;
  auto session = std::make_shared<Session>();
  oDlg->OnClose([&loop, session] {
    if (session->MayLeave()) loop.Exit();
  });
  oDlg->OnQuit([oParent] { AppQuit(oParent); });
  oDlg->SetFont("8.Arial");
  oDlg->Show();

  // Controls in reading order, which is also the order Tab visits them in.
  // The key is the agent's credential: the field shows bullets, not the key.
  double y_pos = 225;
  const double y_a = 30;
  Fields& f = session->fields;
  f.key = FieldRow(*oDlg, {y_pos, "&Lizenzschluessel", 336, 100, "key", true, Chooser::None, ""});
  y_pos -= y_a;
  f.upl = FieldRow(*oDlg, {y_pos, "Upload &Belegungen", 336, 200, "uploadfile", false,
                           Chooser::File, "Datei f\xC3\xBCr Upload Belegungen w\xC3\xA4hlen"});
  y_pos -= y_a;
  f.upo = FieldRow(*oDlg, {y_pos, "Upload Obje&ktinfo", 336, 200, "uploadobjfile", false,
                           Chooser::File, "Datei f\xC3\xBCr Upload Objektinfo w\xC3\xA4hlen"});
  y_pos -= y_a;
  f.dow = FieldRow(*oDlg, {y_pos, "Download &Ordner", 336, 200, "downloads", false, Chooser::Folder,
                           "Download Ordner w\xC3\xA4hlen"});
  f.agn = FieldRow(*oDlg, {105, "&Agent Nummer", 20, 100, "agent", false, Chooser::None, ""});

  // 150 pixels cut the longer caption short; it takes the row up to the
  // next box (the box and its caption need 157 in the installed sans face).
  CheckBoxRow(*oDlg, Point{165, 93}, 170, "&Fehler wiederholt anzeigen",
              FEHLER_WIEDERHOLT_ANZEIGEN);
  CheckBoxRow(*oDlg, Point{335, 93}, 150, "&Info anzeigen", INFO_ANZEIGEN);

  // Between the agent number and the buttons: what the last "Speichern" did.
  StaticSettings status;
  status.options = align::kLeft | align::kVCentre;
  session->status = Static::Create(*oDlg, Point{12, 89}, Size{150, 15}, status);

  Dialog* self = oDlg.get();
  Button(*oDlg, Point{24, 56}, "Do&wnload Ordner",
         [] { platform::OpenWithDesktop(aConf->r("downloads", FILEPATH).Text()); });
  Button(*oDlg, Point{136, 56}, "&Daten Ordner", [] { platform::OpenWithDesktop(FILEPATH); });
  Button(*oDlg, Point{248, 56}, "&Reset Error", [] {
    RETRY_COUNTER = 0;
    if (AKN_ERRORS) AKN_ERRORS->zap();  // also before the first tick
  });
  Button(*oDlg, Point{360, 56}, "&Hilfe", [] { Hilfe("agent"); });
  {
    // Beside "Hilfe": the page installed with the program, also without the
    // network.
    PushButtonSettings local;
    local.caption = "?";
    local.accessible_name = "Hilfe auf diesem Computer";
    local.background = colour::kSysButtonFace;
    local.foreground = colour::kSysButtonText;
    PushButton::Create(*oDlg, Point{kChooserX, 62}, kChooserSize, local)->OnActivate([] {
      LocalHelp();
    });
  }
  Button(
      *oDlg, Point{24, 16}, "&Speichern", [session] { session->Save(); }, true);
  Button(*oDlg, Point{136, 16}, "&Upload LOG",
         [self] { ShowExchangeLog("upload.log", JournalTopic::kUpload, self); });
  Button(*oDlg, Point{248, 16}, "Download LO&G",
         [self] { ShowExchangeLog("download.log", JournalTopic::kDownload, self); });
  // No access key: ending the agent takes a deliberate press.
  Button(*oDlg, Point{360, 16}, "Dienst beenden", [&loop, oParent, session] {
    if (!session->MayLeave()) return;
    loop.Exit();
    AppQuit(oParent);
  });

  oDlg->Show();
  oDlg->SetModal(true);
  SavedFocus focus = SetAppFocus(*oDlg);
  // The fields as shown: GUI-thread reads, after the queued creation.
  session->saved = f.Read();
  loop.Run();
  oDlg->SetModal(false);
  oDlg->Destroy();
  focus.Restore();
}

}  // namespace kovalo
