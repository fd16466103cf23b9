#include "agent/ui/log_viewer.h"

#include "agent/foundation/text_helpers.h"
#include "agent/state/quit.h"
#include "agent/state/state.h"
#include "agent/ui/help.h"
#include "agent/ui/support_report.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"

namespace kovalo {

namespace {

const platform::gui::Size kViewerSize{1020, 730};

// Empty(): nothing but blanks, tabs and line breaks.
bool IsEmptyText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::string WINDOWSUMBRUCH(const std::string& htm) {
  // Line feeds become carriage returns first, so a CR LF turns into two of them, which CharOne
  // folds into one before each is written out as CR LF. Blank lines are longer runs and fold away
  // too: "a\r\n\r\nb" gives "a\r\nb".
  return STRING_REPL("\r", CharOne("\r", CharRepl("\n", htm, "\r")), "\r\n");
}

namespace {

// The viewer window itself, showing `text` in the code page `cp`.
void ShowViewer(const std::string& title, const std::string& text, platform::CodePage cp,
                int startzeile, platform::gui::Dialog* parent) {
  using namespace platform::gui;
  DialogSettings settings;
  settings.task_list = true;
  settings.border = 4;
  settings.icon = true;
  settings.move_with_owner = true;
  settings.title = title;
  settings.min_button = false;
  settings.max_button = false;
  std::shared_ptr<Dialog> oDlg =
      Dialog::Create(parent, CenterPos(kViewerSize, PrimaryScreen()), kViewerSize, settings);
  ModalLoop loop;
  oDlg->OnClose([&loop] { loop.Exit(); });
  oDlg->OnQuit([parent] { AppQuit(parent); });
  oDlg->SetFont("8.Arial");

  MleSettings mle;
  mle.word_wrap = false;
  mle.editable = false;
  mle.foreground = colour::kBlue;
  mle.background = colour::kBackground;
  mle.font = "8.Courier";
  std::shared_ptr<Mle> oMLE = Mle::Create(
      *oDlg, Point{10, 38}, Size{kViewerSize.width - 25, kViewerSize.height - 25 - 65}, mle);
  oMLE->SetData(text, cp);
  oMLE->ScrollToLine(startzeile);

  PushButtonSettings ende;
  ende.caption = "Ende";
  ende.background = colour::kSysButtonFace;
  ende.foreground = colour::kSysButtonText;
  PushButtonSettings hilfe = ende;
  hilfe.caption = "Hilfe";
  PushButton::Create(*oDlg, Point{10, 7}, Size{80, 20}, ende)->OnActivate([&loop] { loop.Exit(); });
  PushButton::Create(*oDlg, Point{10 + 98, 7}, Size{80, 20}, hilfe)->OnActivate([title] {
    Hilfe(title);
  });
  // At the row's far end, below the text's right edge: the window keeps its
  // layout, and the button is where a reader of the log finds it.
  PushButtonSettings bericht = ende;
  bericht.caption = "Bericht f\xFCr den Support speichern";
  const double bericht_breite = 220;
  PushButton::Create(*oDlg, Point{kViewerSize.width - 15 - bericht_breite, 7},
                     Size{bericht_breite, 20}, bericht)
      ->OnActivate([dialog = oDlg.get()] { SupportReportButton(dialog); });

  oDlg->Show();
  SavedFocus focus = SetAppFocus(*oDlg);
  oDlg->SetModal(true);
  loop.Run();
  oDlg->SetModal(false);
  oDlg->Destroy();
  focus.Restore();
}

}  // namespace

std::string MINI_EDIT_K(const std::optional<std::string>& cFileName,
                        const std::optional<std::string>& ti,
                        const std::optional<std::string>& cText, int startzeile,
                        platform::gui::Dialog* parent) {
  const std::string title = ti.value_or("Editor");
  std::string text = cText.value_or("");

  if (cFileName) {
    if (IsEmptyText(*cFileName) || !platform::FileExists(*cFileName)) {
      // The file name is a local name: the box shows it in any script.
      platform::gui::ShowMessageBox("Die Datei: " + *cFileName + " wurde noch nicht generiert.",
                                    "Hinweis:942", platform::CodePage::Local);
      return "";
    }
    text = MyReadFile(*cFileName);
  }
  ShowViewer(title, platform::ConvToOemCP(WINDOWSUMBRUCH(text)), platform::CodePage::Oem,
             startzeile, parent);
  return "";
}

std::string ExchangeLogText(const std::string& log_text, JournalTopic topic) {
  // The log in the service's code page is shown as the viewer shows any
  // text (through OEM); the journal's lines may hold local names in any
  // script and go in as they are.
  std::string text = platform::ToSystem(
      platform::ConvToOemCP(WINDOWSUMBRUCH(log_text + "\r\n" + std::string(35, '=') +
                                           "\r\nJournal (" + kJournalName +
                                           "), neueste Eintr\xE4ge zuerst:\r\n")),
      platform::CodePage::Oem);
  for (const std::string& line : JournalLinesNewestFirst(topic)) text += line + "\r\n";
  return text;
}

void ShowExchangeLog(const std::string& log_name, JournalTopic topic,
                     platform::gui::Dialog* parent) {
  const std::string path = FILEPATH + log_name;
  const std::string title = "Agent Requestlog";
  if (!platform::FileExists(path)) {
    MINI_EDIT_K(path, title, std::nullopt, 1, parent);
    return;
  }
  ShowViewer(title, ExchangeLogText(MyReadFile(path), topic), platform::CodePage::Local, 1, parent);
}

}  // namespace kovalo
