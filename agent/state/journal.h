// The agent's journal: what became of every file received and sent, every
// exchange that failed, and when the agent started and ended. The two
// exchange logs hold only the last exchange; the journal is appended to, so
// that a booking that arrived yesterday can still be found. One line per
// event, CR LF, in UTF-8 so that local names in any script survive (on
// Windows with a byte-order mark, which older editors need); never the
// customer key (see WithoutKey). The request logs keep the service's code
// page.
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
// Where that rotation keeps failing (the older file held open, a folder
// that takes no renames), the journal grows to this and then begins anew,
// or, where even that fails, takes no more lines, saying so once.
inline constexpr std::uint64_t kJournalHardLimit = 2 * kJournalLimit;

enum class JournalTopic { kAgent, kDownload, kUpload };

// Appends "dd.mm.yyyy hh:mm:ss <topic> <text>" as one line, with one write,
// on disk when it returns. Each run of line breaks inside `text` becomes one
// blank. Safe from any thread; a journal that cannot be written is not
// reported (the exchange goes on).
// `text` is in the service's code page (the program's own texts, the
// service's); it is converted.
void Journal(JournalTopic topic, const std::string& text);
// The same for a text in UTF-8, for lines that carry local names (paths).
void JournalLocal(JournalTopic topic, const std::string& utf8_text);
// Several lines of one topic at once, with one write.
void JournalLocal(JournalTopic topic, const std::vector<std::string>& utf8_texts);

// A text of the service (an error it sent, a value it echoed) as the
// journal may hold it: the customer key, where it stands as a word of its
// own (not inside a longer run of letters and digits), becomes asterisks.
// Only such texts are masked: names and numbers of the agent's own stay as
// they are, even where they contain the key's digits.
std::string WithoutKey(const std::string& service_text);

// The lines about `topic` and about the agent itself from both files,
// newest first, in UTF-8 (local names in any script stay whole). Lines of
// journals written before they were UTF-8 are recognised and converted.
std::vector<std::string> JournalLinesNewestFirst(JournalTopic topic);

}  // namespace kovalo
