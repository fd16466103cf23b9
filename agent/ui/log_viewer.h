// The read-only log viewer.
#pragma once

#include <optional>
#include <string>

#include "agent/state/journal.h"

namespace platform::gui {
class Dialog;
}

namespace kovalo {

std::string MINI_EDIT_K(const std::optional<std::string>& cFileName = std::nullopt,
                        const std::optional<std::string>& ti = std::nullopt,
                        const std::optional<std::string>& cText = std::nullopt, int startzeile = 1,
                        platform::gui::Dialog* parent = nullptr);
std::string WINDOWSUMBRUCH(const std::string& htm);

// What the settings window's log buttons show: the last exchange's log in
// the data folder, followed by the journal's lines for the same direction,
// newest first. A log not yet written is reported as MINI_EDIT_K does.
void ShowExchangeLog(const std::string& log_name, JournalTopic topic,
                     platform::gui::Dialog* parent);
// The text shown (UTF-8), built from the files as they are now.
std::string ExchangeLogText(const std::string& log_text, JournalTopic topic);

}  // namespace kovalo
