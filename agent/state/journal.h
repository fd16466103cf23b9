// The agent's journal: what became of every file received and sent, every
// exchange that failed, and when the agent started and ended. The two
// exchange logs hold only the last exchange; the journal is appended to, so
// that a booking that arrived yesterday can still be found. One line per
// event, CR LF, in the service's code page like the logs; never the
// customer key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovalo {

// In the data folder.
inline constexpr const char* kJournalName = "journal.log";
inline constexpr const char* kOlderJournalName = "journal.1.log";
// A journal that has reached this size becomes the older file (replacing
// the one before) and a new one begins: at most about twice this on disk.
inline constexpr std::uint64_t kJournalLimit = std::uint64_t{1} << 20;

enum class JournalTopic { kAgent, kDownload, kUpload };

// Appends "dd.mm.yyyy hh:mm:ss <topic> <text>" as one line, with one write.
// Each run of line breaks inside `text` becomes one blank. Safe from any thread; a journal
// that cannot be written is not reported (the exchange goes on).
void Journal(JournalTopic topic, const std::string& text);

// The lines about `topic` and about the agent itself from both files,
// newest first.
std::vector<std::string> JournalLinesNewestFirst(JournalTopic topic);

}  // namespace kovalo
