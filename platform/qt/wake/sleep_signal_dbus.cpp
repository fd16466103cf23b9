// The login manager announces sleep on the system bus with
// PrepareForSleep(true) and the resume with PrepareForSleep(false). Only a
// signal from the owner of its well-known name counts, so that no other
// program on the bus can speak for it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QObject>

#include "platform/qt/wake/wake_listeners.h"
#include "platform/wake_notices.h"

namespace platform::qt {

namespace {

class SleepSignal : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 public slots:
  void PrepareForSleep(bool going_to_sleep) {
    if (!going_to_sleep) NoteWakeNotice();
  }
};

}  // namespace

bool SystemBusThere() {
  return !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
         QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
         QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

void ListenForSleepSignal() {
  QDBusConnection bus = QDBusConnection::systemBus();
  // No system bus (a container, a session without one): the clocks still tell.
  if (!bus.isConnected()) return;
  auto* receiver = new SleepSignal(QCoreApplication::instance());  // owned by the application
  bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
              receiver, SLOT(PrepareForSleep(bool)));
}

}  // namespace platform::qt

#include "sleep_signal_dbus.moc"
