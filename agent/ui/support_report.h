// The support report: one plain text file (Windows-1252, CR LF, like the
// logs) with what support asks for when a customer calls: the version, the
// system, the screens, the data folder, the settings, both exchange logs,
// the journal's end, the crash records, the transfer limits and a check of
// the way to the service made for it. Nothing secret: the customer key is
// masked wherever it stands, a proxy's "user:password@" too.
#pragma once

#include <optional>
#include <string>

namespace platform::gui {
class Dialog;
}

namespace kovalo {

// The report's text for the data folder `folder` (a local name ending with
// the folder separator). Makes the live check, so it takes a few seconds
// when the service is far or gone.
std::string SupportReportText(const std::string& folder);

// The agent's data folder: FILEPATH when the agent runs, else the system's.
std::optional<std::string> SupportDataFolder();

// Writes the report to `path` (a local name). True when it is on disk.
bool WriteSupportReport(const std::string& path);

// "Kovalo-Support-YYYYMMDD-HHMMSS.txt" on the desktop, else in the data
// folder: the path it was written to, or nothing.
std::optional<std::string> SaveSupportReportOnDesktop();

// The log viewer's button: saves the report, says where, and shows it in
// the file browser.
void SupportReportButton(platform::gui::Dialog* parent);

}  // namespace kovalo
