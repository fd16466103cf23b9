// What "Speichern" looks at before it writes: settings with which no
// booking could ever arrive or leave.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kovalo {

// One sentence per setting that stops the exchange, in the window's order:
// an upload file that is no full path or whose folder is missing or cannot be
// written (the agent deletes a file once it is sent), a download folder that
// is empty, no full path, cannot be made or cannot be written. Empty when
// nothing stands in the way. Paths are local names. Leaves the disk as it
// was: a download folder still missing is not made (the download makes it);
// the folder above it must take files. `windows_rules` as for IsFullPath
// (config_file.h).
std::vector<std::string> SettingsProblems(const std::string& upl, const std::string& upo,
                                          const std::string& dow, bool windows_rules);

// How long the window waits for the folders. A folder on a share that
// answers at all answers within a second or two.
inline constexpr std::chrono::seconds kSettingsCheckLimit{4};

// SettingsProblems on a thread of its own, waited for at most `limit`: a
// share that stops answering keeps the window waiting only that long. Then
// the folder the check was in is named as not answering, after what was
// found before it; what came after it is not checked. The check itself may
// go on later, on its own copies.
std::vector<std::string> SettingsProblemsInTime(
    const std::string& upl, const std::string& upo, const std::string& dow, bool windows_rules,
    std::chrono::milliseconds limit = kSettingsCheckLimit);

// The question that names them, UTF-8.
std::string SettingsProblemsQuestion(const std::vector<std::string>& problems);

// Called with each folder before a check touches it, on the check's thread;
// nothing: no call (tests: a share that does not answer). A check takes the
// hook set when it starts.
void SetFolderTouchHookForTesting(std::function<void(const std::string& folder)> hook);

}  // namespace kovalo
