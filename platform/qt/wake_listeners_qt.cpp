// Starts the listeners this Qt build has for platform/wake_notices.h (the
// build file names them); each sets the notice the tick takes.
#include <atomic>

#include <QCoreApplication>

#include "platform/gui/common/operation_queue.h"
#include "platform/qt/wake/wake_listeners.h"
#include "platform/wake_notices.h"

namespace platform {

void ListenForWakeNotices() {
  static std::atomic<bool> started{false};
  // Before the toolkit starts there is no thread to listen on yet; a later
  // call tries again.
  if (QCoreApplication::instance() == nullptr || started.exchange(true)) return;
  gui::common::Post([] {
#if defined(KOVALO_HAVE_QT_DBUS)
    if (qt::SystemBusThere()) qt::ListenForSleepSignal();
#endif
#if defined(KOVALO_WAKE_NETWORK_INFORMATION)
    qt::ListenForNetworkChanges();
#endif
  });
}

}  // namespace platform
