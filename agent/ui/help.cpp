#include "agent/ui/help.h"

#include <cmath>

#include "agent/foundation/text_helpers.h"
#include "agent/foundation/url_encode.h"
#include "agent/state/state.h"
#include "agent/ui/qqbox.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/service_address.h"
#include "platform/shell.h"

namespace kovalo {

namespace {

constexpr double kTitleAllowance = 25;
constexpr const char* kLocalHelpName = "hilfe.html";
constexpr double kRaise = 30;

// Lower case of an ANSI (Windows-1252) text.
std::string AnsiLower(std::string text) {
  for (char& ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the ranges below.
    const auto c = static_cast<unsigned char>(ch);
    // 0xD7 is the multiplication sign amid the capitals, and the range stops before 0xDF, the
    // sharp s. 0xC4 becomes 0xE4.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
      ch = static_cast<char>(c + 0x20);
    } else if (c == 0x8A || c == 0x8C || c == 0x8E) {
      ch = static_cast<char>(c + 0x10);
    } else if (c == 0x9F) {
      ch = static_cast<char>(0xFF);
    }
  }
  return text;
}

}  // namespace

platform::gui::Point CenterPos(platform::gui::Size aSize, platform::gui::Size aRefSize) {
  const double x = std::trunc((aRefSize.width - aSize.width) / 2);
  // A 1020 x 730 window on 1920 x 1080 gets x = 450 and y = trunc(162.5) = 162, returned as 192
  // after the raise.
  double y = std::trunc((aRefSize.height - kTitleAllowance - aSize.height) / 2);
  if (aRefSize.height <= y + aSize.height) y = aRefSize.height - aSize.height;
  return {x, y + kRaise};
}

platform::gui::Point CenterPos(platform::gui::Size aSize, platform::gui::Rect aRefArea) {
  const platform::gui::Point inside = CenterPos(aSize, aRefArea.size);
  return {aRefArea.pos.x + inside.x, aRefArea.pos.y + inside.y};
}

platform::gui::Point TopRightPos(platform::gui::Size aSize, platform::gui::Rect aArea) {
  return {aArea.pos.x + aArea.size.width - aSize.width,
          aArea.pos.y + aArea.size.height - aSize.height};
}

std::string HelpAddress(const std::string& thema) {
  std::string link = platform::ServiceAddress("https", "/hilfe.php");
  const std::string pa = AnsiLower(AllTrim(thema));
  // A blank topic leaves the bare address without a query.
  if (!pa.empty()) link += "?t=" + URL_ENCODE(pa);
  return link;
}

void Hilfe(const std::string& thema) {
  const std::string txt = AllTrim(thema).empty() ? "Hilfe wird gestartet ..."
                                                 : "Hilfethema " + thema + " wird gestartet ... ";
  // No answer at the last exchange: the service's help pages would not come
  // either, and help is wanted most just then.
  const std::optional<std::string> local = SERVER_OK ? std::nullopt : LocalHelpPage();
  // The box shows OEM text, like every other text it gets.
  OPEN_QQBOX(platform::ConvToOemCP(txt));
  platform::OpenWithDesktop(local ? *local : HelpAddress(thema));
  CLOSE_QQBOX();
}

std::vector<std::string> LocalHelpCandidates(const std::string& program_folder, char separator) {
  if (program_folder.empty()) return {};
  const std::string s(1, separator);
  return {program_folder + s + kLocalHelpName, program_folder + s + ".." + s + "share" + s + "doc" +
                                                   s + "kovalo-agent" + s + kLocalHelpName};
}

std::optional<std::string> LocalHelpPage() {
  for (const std::string& path :
       LocalHelpCandidates(platform::gui::ProgramFolder(), platform::FolderSeparator())) {
    if (platform::FileExists(path)) return path;
  }
  return std::nullopt;
}

void LocalHelp() {
  const std::optional<std::string> page = LocalHelpPage();
  if (!page) {
    platform::gui::ShowMessageBox(
        "Die Hilfeseite " + std::string(kLocalHelpName) +
            " fehlt in der Installation; die Hilfe im Internet ist unter " + HelpAddress("agent") +
            " zu finden.",
        "Kovalo Agent", platform::CodePage::Local);
    return;
  }
  platform::OpenWithDesktop(*page);
}

}  // namespace kovalo
