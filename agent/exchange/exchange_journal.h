// What the download and upload cycles tell the journal, in its words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/exchange/download.h"

namespace kovalo {

// A received file as the journal names it: the name it is stored under,
// the name the service gave when that differs, and its size.
struct ReceivedNote {
  std::string name;      // local name
  std::string received;  // service text
  std::uint64_t bytes = 0;
};
std::vector<ReceivedNote> NotesOf(const ReceivedFiles& received);

// One line per received file (`stored.each` in the same order): where it
// was written, or the holding folder and why, or that it waits in the inbox.
void JournalReceived(const std::vector<ReceivedNote>& files, const StoreResult& stored,
                     const std::string& downloads, const std::string& holding);

// A download that failed: without an answer its reason, else `failures`
// (the service's errors and the failed checks), joined.
void JournalDownloadFailed(bool answered, const std::vector<std::string>& failures);

// What became of a file sent (`local_name` as configured). `waited_since` (date and time text) when
// it had been held back before (UploadWait), else empty.
enum class SentOutcome { kAccepted, kChangedInFlight, kNotErased, kRefused, kNoAnswer };
void JournalSent(const std::string& local_name, std::uint64_t bytes, SentOutcome outcome,
                 const std::vector<std::string>& refusals, const std::string& waited_since = "");

// Why an upload file is not sent at this run; journalled once, when the
// waiting begins.
enum class UploadWait { kGrowing, kHeldOpen };
void JournalUploadWaits(const std::string& local_name, UploadWait why);

// A file that a run ended before it was done with waited under its
// sending name: put back under its own, or dropped for a newer one.
void JournalUploadLeftover(const std::string& local_name, const std::string& local_sending_name,
                           bool put_back);

}  // namespace kovalo
