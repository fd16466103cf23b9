// Crash records for support: what the process was doing when it crashed,
// written by the crashing process itself into a folder of its own.
#pragma once

#include <string>

namespace platform {

// From now on a crash of this process (Linux: a fatal signal, with a
// backtrace of the crashing thread, in "absturz-YYYYMMDD-HHMMSS.txt";
// Windows: an unhandled exception, as a minidump "absturz-YYYYMMDD-HHMMSS.dmp"
// with a short "…txt" beside it) leaves a record in `folder` (a local name
// ending with the separator, made if missing) before the process ends as
// it would have without. `version` goes into the text. False when the
// folder cannot be made or opened: the crash then goes unrecorded.
bool RecordCrashes(const std::string& folder, const std::string& version);

// Removes all but the newest `keep` records of each kind in `folder`.
void PruneCrashRecords(const std::string& folder, int keep);

}  // namespace platform
