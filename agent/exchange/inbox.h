// The inbox: every download answer that arrived, made durable in the data
// folder before anything is decoded from it. The service hands a booking out
// once; from the moment its answer is here, a crash, a power cut or a full
// download folder can delay the booking but never lose it. An entry goes
// only when each of its files is stored or held, durably; which files are
// already stored is recorded beside it, so that a replay after a crash never
// delivers a file twice (the booking program may have taken it meanwhile).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kovalo {

// In the data folder.
inline constexpr const char* kInboxFolderName = "eingang";

std::string InboxFolder();

// Writes `body` as a new entry, on disk (file and folder flushed) when this
// returns. The entry's path, or nothing when it could not be written.
std::optional<std::string> AddToInbox(const std::string& body);

// The entries waiting, oldest first.
std::vector<std::string> InboxEntries();

// The positions (0-based, in the order of the answer's received files) that
// are already stored or held.
std::set<std::size_t> InboxProgress(const std::string& entry);
// Records `done` durably. False when it could not be written.
bool RecordInboxProgress(const std::string& entry, const std::set<std::size_t>& done);

// Removes an entry and its progress record.
void RemoveInboxEntry(const std::string& entry);

}  // namespace kovalo
