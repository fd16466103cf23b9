#include "agent/exchange/room.h"

#include <optional>

#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {

std::atomic<bool> ROOM_WAITING{false};

NamedText LackOfRoom(const std::string& downloads, const std::string& holding) {
  for (const std::string& folder : {downloads, holding, FILEPATH}) {
    const std::optional<std::uint64_t> free = platform::FreeSpace(folder);
    // A system that cannot tell is no reason to stop asking.
    if (!free || *free >= kRoomMargin) continue;
    NamedText lack;
    lack.Say("kein Platz auf ")
        .Name(folder)
        .Say(": " + std::to_string(*free >> 20) + " MB frei, mindestens " +
             std::to_string(kRoomMargin >> 20) +
             " MB n\xF6tig; der Dienst beh\xE4lt die Dateien, bis wieder Platz ist");
    return lack;
  }
  return {};
}

}  // namespace kovalo
