#include "agent/ui/config_window_checks.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "agent/foundation/text_helpers.h"
#include "agent/state/config_file.h"
#include "platform/files.h"

namespace kovalo {

namespace {

// Hidden, and of the pattern the download cycle's sweep takes away should
// the probe ever be left behind.
constexpr const char* kProbeName = ".kovalo-tmp-pruefung";

using TouchHook = std::function<void(const std::string&)>;

std::mutex g_hook_mutex;
TouchHook g_touch_hook;  // guarded by g_hook_mutex

TouchHook CurrentHook() {
  const std::lock_guard lock(g_hook_mutex);
  return g_touch_hook;
}

// What one check has found, shared by the check's thread and the window,
// which may stop waiting for it: each holds its own share.
struct Findings {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<std::string> problems;
  // The setting and the folder the check is in now.
  std::string label, path, folder;
};

class Check {
 public:
  Check(bool windows_rules, TouchHook hook, std::shared_ptr<Findings> findings)
      : windows_rules_(windows_rules), hook_(std::move(hook)), findings_(std::move(findings)) {}

  void Run(const std::string& upl, const std::string& upo, const std::string& dow) {
    Upload("Upload Belegungen", upl);
    Upload("Upload Objektinfo", upo);
    Download(dow);
    const std::lock_guard lock(findings_->mutex);
    findings_->done = true;
    findings_->finished.notify_all();
  }

 private:
  bool IsSeparator(char c) const { return c == '/' || (windows_rules_ && c == '\\'); }

  std::string Joined(const std::string& folder, const std::string& name) const {
    if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
    return folder + platform::FolderSeparator() + name;
  }

  // The folder above (the path up to its last name), empty at the top.
  std::string Above(const std::string& folder) const {
    std::size_t end = folder.size();
    while (end > 0 && IsSeparator(folder[end - 1])) --end;
    while (end > 0 && !IsSeparator(folder[end - 1])) --end;
    return folder.substr(0, end);
  }

  std::string WithoutFinalSeparator(std::string folder) const {
    while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
    return folder;
  }

  void Touch(const std::string& label, const std::string& path, const std::string& folder) {
    {
      const std::lock_guard lock(findings_->mutex);
      findings_->label = label;
      findings_->path = path;
      findings_->folder = folder;
    }
    if (hook_) hook_(folder);
  }

  void Found(std::string problem) {
    const std::lock_guard lock(findings_->mutex);
    findings_->problems.push_back(std::move(problem));
  }

  // A file can be made in `folder` (and so the folder exists).
  bool TakesFiles(const std::string& folder) const {
    const std::string probe = Joined(folder, kProbeName);
    if (!platform::ReplaceFileWhole(probe, "")) return false;
    platform::EraseFile(probe);
    return true;
  }

  std::string NotFull(const std::string& label, const std::string& path) const {
    return label + " [" + path + "] ist kein vollst\xC3\xA4ndiger Pfad: " +
           (windows_rules_ ? "er muss mit dem Laufwerk beginnen, z. B. C:\\Buchungen\\"
                           : "er muss mit / beginnen, z. B. /home/anna/Buchungen/") +
           ".";
  }

  void Upload(const std::string& label, const std::string& value) {
    for (const std::string& file : EXPLODE(";", value)) {
      if (AllTrim(file).empty()) continue;
      if (!IsFullPath(file, windows_rules_)) {
        Found(NotFull(label, file));
        continue;
      }
      std::size_t cut = file.size();
      while (cut > 0 && !IsSeparator(file[cut - 1])) --cut;
      const std::string folder = file.substr(0, cut);
      Touch(label, file, folder);
      if (!TakesFiles(folder)) {
        Found(label + " [" + file + "]: der Ordner [" + folder +
              "] fehlt oder ist nicht beschreibbar; die Datei wird dort nie abgeholt.");
      }
    }
  }

  void Download(const std::string& dow) {
    const std::string label = "Download Ordner";
    if (AllTrim(dow).empty()) {
      Found("Download Ordner ist leer: empfangene Buchungen h\xC3\xA4tten keinen Ort.");
      return;
    }
    if (!IsFullPath(dow, windows_rules_)) {
      Found(NotFull(label, dow));
      return;
    }
    // The nearest folder that exists: the download folder itself, or the
    // one the download would make it in. A user who answers "Nein" finds
    // nothing made.
    std::string existing = dow;
    while (!existing.empty()) {
      Touch(label, dow, existing);
      if (platform::FolderExists(existing)) break;
      // A file where a folder would have to be.
      if (platform::FileExists(WithoutFinalSeparator(existing))) {
        existing.clear();
        break;
      }
      existing = Above(existing);
    }
    if (existing.empty() || (existing != dow && !TakesFiles(existing))) {
      Found("Download Ordner [" + dow + "] kann nicht angelegt werden.");
    } else if (existing == dow && !TakesFiles(dow)) {
      Found("In den Download Ordner [" + dow + "] kann nicht geschrieben werden.");
    }
  }

  bool windows_rules_;
  TouchHook hook_;
  std::shared_ptr<Findings> findings_;
};

}  // namespace

std::vector<std::string> SettingsProblems(const std::string& upl, const std::string& upo,
                                          const std::string& dow, bool windows_rules) {
  auto findings = std::make_shared<Findings>();
  Check(windows_rules, CurrentHook(), findings).Run(upl, upo, dow);
  return findings->problems;
}

std::vector<std::string> SettingsProblemsInTime(const std::string& upl, const std::string& upo,
                                                const std::string& dow, bool windows_rules,
                                                std::chrono::milliseconds limit) {
  auto findings = std::make_shared<Findings>();
  try {
    // The thread owns copies of everything it reads; the window may be gone
    // when a share answers at last.
    std::thread([check = Check(windows_rules, CurrentHook(), findings), upl, upo, dow]() mutable {
      check.Run(upl, upo, dow);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: checked here, unbounded, as before.
    return SettingsProblems(upl, upo, dow, windows_rules);
  }
  std::unique_lock lock(findings->mutex);
  if (findings->finished.wait_for(lock, limit, [&] { return findings->done; })) {
    return findings->problems;
  }
  std::vector<std::string> problems = findings->problems;
  std::string stuck = findings->label + " [" + findings->path + "]";
  if (findings->folder != findings->path) stuck += ": der Ordner [" + findings->folder + "]";
  stuck += " antwortet nicht.";
  // The download folder is checked last.
  if (findings->label != "Download Ordner") {
    stuck +=
        " Die weiteren Einstellungen sind nicht gepr\xC3\xBC"
        "ft.";
  }
  problems.push_back(std::move(stuck));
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

void SetFolderTouchHookForTesting(std::function<void(const std::string& folder)> hook) {
  const std::lock_guard lock(g_hook_mutex);
  g_touch_hook = std::move(hook);
}

}  // namespace kovalo
