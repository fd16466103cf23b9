// What "Speichern" looks at before it writes: settings with which no
// booking could ever arrive or leave.
#pragma once

#include <string>
#include <vector>

namespace kovalo {

// One sentence per setting that stops the exchange, in the window's order:
// an upload file that is no full path or whose folder is missing or cannot be
// written (the agent deletes a file once it is sent), a download folder that
// is empty, no full path, cannot be made or cannot be written. Empty when
// nothing stands in the way. Paths are local names; may make the download
// folder, as the download itself would. `windows_rules` as for IsFullPath
// (config_file.h).
std::vector<std::string> SettingsProblems(const std::string& upl, const std::string& upo,
                                          const std::string& dow, bool windows_rules);

// The question that names them, UTF-8.
std::string SettingsProblemsQuestion(const std::vector<std::string>& problems);

}  // namespace kovalo
