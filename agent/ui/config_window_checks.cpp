#include "agent/ui/config_window_checks.h"

#include "agent/foundation/text_helpers.h"
#include "agent/state/config_file.h"
#include "platform/files.h"

namespace kovalo {

namespace {

// Hidden, and of the pattern the download cycle's sweep takes away should
// the probe ever be left behind.
constexpr const char* kProbeName = ".kovalo-tmp-pruefung";

bool IsSeparator(char c, bool windows_rules) {
  return c == '/' || (windows_rules && c == '\\');
}

std::string Joined(const std::string& folder, const std::string& name, bool windows_rules) {
  if (!folder.empty() && IsSeparator(folder.back(), windows_rules)) return folder + name;
  return folder + platform::FolderSeparator() + name;
}

// A file can be made in `folder` (and so the folder exists).
bool TakesFiles(const std::string& folder, bool windows_rules) {
  const std::string probe = Joined(folder, kProbeName, windows_rules);
  if (!platform::ReplaceFileWhole(probe, "")) return false;
  platform::EraseFile(probe);
  return true;
}

std::string NotFull(const std::string& label, const std::string& path, bool windows_rules) {
  return label + " [" + path + "] ist kein vollst\xC3\xA4ndiger Pfad: " +
         (windows_rules ? "er muss mit dem Laufwerk beginnen, z. B. C:\\Buchungen\\"
                        : "er muss mit / beginnen, z. B. /home/anna/Buchungen/") +
         ".";
}

void CheckUpload(const std::string& label, const std::string& value, bool windows_rules,
                 std::vector<std::string>& problems) {
  for (const std::string& file : EXPLODE(";", value)) {
    if (AllTrim(file).empty()) continue;
    if (!IsFullPath(file, windows_rules)) {
      problems.push_back(NotFull(label, file, windows_rules));
      continue;
    }
    std::size_t cut = file.size();
    while (cut > 0 && !IsSeparator(file[cut - 1], windows_rules)) --cut;
    const std::string folder = file.substr(0, cut);
    if (!TakesFiles(folder, windows_rules)) {
      problems.push_back(label + " [" + file + "]: der Ordner [" + folder +
                         "] fehlt oder ist nicht beschreibbar; die Datei wird dort nie abgeholt.");
    }
  }
}

}  // namespace

std::vector<std::string> SettingsProblems(const std::string& upl, const std::string& upo,
                                          const std::string& dow, bool windows_rules) {
  std::vector<std::string> problems;
  CheckUpload("Upload Belegungen", upl, windows_rules, problems);
  CheckUpload("Upload Objektinfo", upo, windows_rules, problems);
  if (AllTrim(dow).empty()) {
    problems.push_back("Download Ordner ist leer: empfangene Buchungen h\xC3\xA4tten keinen Ort.");
  } else if (!IsFullPath(dow, windows_rules)) {
    problems.push_back(NotFull("Download Ordner", dow, windows_rules));
  } else if (!platform::CreateFolders(dow)) {
    problems.push_back("Download Ordner [" + dow + "] kann nicht angelegt werden.");
  } else if (!TakesFiles(dow, windows_rules)) {
    problems.push_back("In den Download Ordner [" + dow + "] kann nicht geschrieben werden.");
  }
  return problems;
}

std::string SettingsProblemsQuestion(const std::vector<std::string>& problems) {
  std::string text = "Mit diesen Einstellungen kommt kein Austausch zustande:\n";
  for (const std::string& problem : problems) text += "\n\xE2\x80\xA2 " + problem;
  text +=
      "\n\nTrotzdem speichern? (Nein: zur\xC3\xBC"
      "ck zu den Einstellungen)";
  return text;
}

}  // namespace kovalo
