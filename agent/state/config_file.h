// config.ini: read once at start-up, written back by "Speichern".
#pragma once

#include <string>

#include "agent/foundation/assoc.h"

namespace platform::gui {
class Dialog;
class Sle;
}  // namespace platform::gui

namespace kovalo {

// Reads FILEPATH + "config.ini" into a new container; on the first start
// creates the data folder, its download and upload subfolders and the
// default file. Ends the program through AppQuit(oDlg) when the data folder
// cannot be created.
AssocRef READ_CONFIG(platform::gui::Dialog* oDlg);

// Stores the five field texts and the two display options in aConf and
// rewrites config.ini.
void SPEICHERN(const platform::gui::Sle& oKey, const platform::gui::Sle& oUpl,
               const platform::gui::Sle& oDow, const platform::gui::Sle& oAgn,
               const platform::gui::Sle& oUpo);
// The same with the texts themselves.
void SaveConfig(const std::string& key, const std::string& upl, const std::string& dow,
                const std::string& agn, const std::string& upo);

// A folder setting as the program joins it with file names: with the folder
// separator at its end (added when it lacks one, so that files land inside
// the folder, not beside it). Empty stays empty; a value that ends with a
// separator ('/' or '\\', on every system) comes back as it stands.
std::string WithFinalSeparator(const std::string& folder);

// Whether `path` names a place without the working folder: on Linux from
// the root, with Windows' rules from a drive ("C:\") or a share ("\\server\").
bool IsFullPath(const std::string& path, bool windows_rules);

// The customer number: the key up to its first "-", trimmed.
std::string SerialOf(const std::string& key);

// The text of the default config.ini for a data folder.
std::string DefaultConfigText(const std::string& filepath);

}  // namespace kovalo
