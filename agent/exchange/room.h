// Whether an answer has room. The service counts every file it sends as
// delivered, so the agent asks only when the disks that take the answer
// (download folder, holding folder, data folder with the inbox) have room.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "agent/exchange/named_text.h"

namespace kovalo {

// Free space each of those disks must keep. Answers are a few kilobytes to a
// few megabytes (a large season of bookings); 32 MiB leaves room for such an
// answer three times (inbox, holding folder, download folder) and for the
// logs, while a disk this full is full for the user too. An answer beyond
// that is still safe: what no folder takes stays in the inbox or in memory.
inline constexpr std::uint64_t kRoomMargin = std::uint64_t{32} << 20;

// Set while the download waits for room, so that the tick asks again as
// soon as there is.
extern std::atomic<bool> ROOM_WAITING;

// Empty when every disk has room; else the text that says which has not
// ("kein Platz auf [..]: 3 MB frei, mindestens 32 MB n\xF6tig ...").
NamedText LackOfRoom(const std::string& downloads, const std::string& holding);

}  // namespace kovalo
