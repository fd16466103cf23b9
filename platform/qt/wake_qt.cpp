// The Qt side of the operation queue: another thread wakes the GUI thread
// with a queued call into the application object's thread.
#include <QCoreApplication>
#include <QMetaObject>

#include "platform/gui/application.h"
#include "platform/gui/common/operation_queue.h"

namespace platform::gui::common {

void WakeGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(
      app, [] { Drain(); }, Qt::QueuedConnection);
}

}  // namespace platform::gui::common

namespace platform::gui {

void FlushQueuedOperations() {
  if (common::OnGuiThread()) common::Drain();
}

}  // namespace platform::gui
