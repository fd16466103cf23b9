#include "agent/state/config_file.h"

#include "agent/foundation/text_helpers.h"
#include "agent/state/quit.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/gui/application.h"
#include "platform/gui/controls.h"

namespace kovalo {

namespace {

const std::string kCrLf = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string ConfigPath() {
  return FILEPATH + "config.ini";
}

// The file holds the customer key: it is written for the owner only.
void WriteConfig(const std::string& text) {
  platform::ReplaceFileWhole(ConfigPath(), text, platform::FileAccess::Private);
}

// config.ini as the settings' text (local names, UTF-8): a byte-order mark
// that an editor put in front goes; a file that is no UTF-8 was written by an
// older agent in Windows-1252 and is converted.
std::string ConfigText(std::string raw) {
  if (raw.starts_with(kByteOrderMark)) raw.erase(0, kByteOrderMark.size());
  if (!platform::IsUtf8(raw)) raw = platform::AnsiToLocal(raw);
  return AllTrim(raw);
}

// Lines end with CR LF as the agent writes them, or with LF alone as an
// editor on Linux saves them.
std::vector<std::string> ConfigLines(const std::string& config) {
  std::vector<std::string> zeilen = EXPLODE("\n", config);
  for (std::string& zeile : zeilen) {
    if (zeile.ends_with('\r')) zeile.pop_back();
  }
  return zeilen;
}

}  // namespace

std::string DefaultConfigText(const std::string& filepath) {
  // config.ini holds paths as the system writes them (backslashes on Windows).
  const std::string sep(1, platform::FolderSeparator());
  return "key = " + kCrLf +                                                  //
         "uploadfile = " + filepath + "upload" + sep + "frei.txt" + kCrLf +  //
         "uploadobjfile = " + filepath + "upload" + sep + "objekt.txt" + kCrLf +
         "downloads = " + filepath + "download" + sep + kCrLf +  //
         "agent = 1" + kCrLf;
}

std::string SerialOf(const std::string& key) {
  return AllTrim(EXPLODE("-", key)[0]);
}

AssocRef READ_CONFIG(platform::gui::Dialog* oDlg) {
  AssocRef conf = Assoc::New();
  // MyReadFile, but telling a missing or blank file from one that cannot be
  // read: only the first two are replaced by the defaults.
  std::string raw;
  const bool readable = platform::ReadWholeFile(ConfigPath(), raw);
  std::string config = ConfigText(std::move(raw));
  if (config.empty()) {
    // On a fresh account the desktop's per-user data folder may itself be
    // missing: the folders above the data folder are made too.
    if (!platform::CreateFolders(FILEPATH)) {
      platform::gui::ShowMessageBox(
          platform::AnsiToLocal("Dieser Ordner konnte nicht angelegt werden: ") + FILEPATH,
          std::nullopt, platform::CodePage::Local);
      AppQuit(oDlg);
    }
    platform::CreateFolder(FILEPATH + "download");
    platform::CreateFolder(FILEPATH + "upload");
    config = DefaultConfigText(FILEPATH);
    if (readable || !platform::FileExists(ConfigPath())) {
      WriteConfig(config);
    }
  }
  for (const std::string& zeile : ConfigLines(config)) {
    std::vector<std::string> zarr = EXPLODE("=", zeile);
    zarr.emplace_back();
    zarr.emplace_back();
    std::string name = AllTrim(zarr[0]);
    // A byte-order mark is no part of a name, wherever an editor left it and
    // however many: a name that kept one would lose it at the next read.
    while (name.starts_with(kByteOrderMark)) {
      name = AllTrim(name.substr(kByteOrderMark.size()));
    }
    const std::string wert = AllTrim(zarr[1]);
    if (!name.empty()) conf->s(name, wert);
  }
  return conf;
}

namespace {

bool IsFolderSeparator(char c, bool windows_rules) {
  return c == '/' || (windows_rules && c == '\\');
}

}  // namespace

bool IsFullPath(const std::string& path, bool windows_rules) {
  if (!windows_rules) return !path.empty() && path[0] == '/';
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && IsFolderSeparator(path[2], true)) {
    return true;
  }
  return path.size() >= 3 && IsFolderSeparator(path[0], true) && IsFolderSeparator(path[1], true) &&
         !IsFolderSeparator(path[2], true);
}

std::string WithFinalSeparator(const std::string& folder) {
  if (folder.empty()) return folder;
  // A backslash counts on every system: a value that a Windows setting left
  // behind stays as it was.
  const char last = folder.back();
  if (last == platform::FolderSeparator() || last == '/' || last == '\\') return folder;
  return folder + platform::FolderSeparator();
}

void SaveConfig(const std::string& key, const std::string& upl, const std::string& dow,
                const std::string& agn, const std::string& upo) {
  aConf->s("key", key);
  aConf->s("uploadfile", upl);
  aConf->s("downloads", WithFinalSeparator(dow));
  aConf->s("agent", agn);
  aConf->s("uploadobjfile", upo);
  aConf->s("disp_info", INFO_ANZEIGEN ? "j" : "n");
  aConf->s("disp_err_c", FEHLER_WIEDERHOLT_ANZEIGEN ? "j" : "n");

  std::string ini;
  const List pairs = aConf->arr();
  for (const Value& pair : *pairs) {
    const auto& entry = *pair.AsList();
    ini += entry[0].Text() + " = " + entry[1].Text() + kCrLf;
  }
  WriteConfig(ini);
}

void SPEICHERN(const platform::gui::Sle& oKey, const platform::gui::Sle& oUpl,
               const platform::gui::Sle& oDow, const platform::gui::Sle& oAgn,
               const platform::gui::Sle& oUpo) {
  using platform::CodePage;
  SaveConfig(oKey.GetData(CodePage::Local), oUpl.GetData(CodePage::Local),
             oDow.GetData(CodePage::Local), oAgn.GetData(CodePage::Local),
             oUpo.GetData(CodePage::Local));
}

}  // namespace kovalo
