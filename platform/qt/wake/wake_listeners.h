// The listeners behind platform/wake_notices.h that need a Qt module beside
// Widgets; each is built only where this Qt has its module. GUI thread.
#pragma once

namespace platform::qt {

// Whether a system bus is there to connect to: its address in the
// environment, or its socket in the standard place. Without one, asking Qt
// for the bus would start its D-Bus thread for nothing.
bool SystemBusThere();

// The login manager's PrepareForSleep(false) on the system bus: the computer
// has just resumed.
void ListenForSleepSignal();

// The network becoming more reachable or changing its medium, from Qt's
// network information where it has a backend for this system.
void ListenForNetworkChanges();

}  // namespace platform::qt
