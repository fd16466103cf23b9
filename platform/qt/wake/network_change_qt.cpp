// Qt's network information, where its backend for this system loads. Its
// first report after loading only tells the state found, and a network going
// away is no reason to try the service.
#include <memory>

#include <QCoreApplication>
#include <QNetworkInformation>
#if defined(KOVALO_HAVE_QT_DBUS)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

#include "platform/qt/wake/wake_listeners.h"
#include "platform/wake_notices.h"

namespace platform::qt {

namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

// Only the system's default backend, the network manager's, and only when
// it runs: Qt loads every backend it has to choose one, GLib's with its
// library stack too, about 2 MB of private memory (an eighth of the agent's)
// that buys nothing where no network manager runs; there the clocks and the
// login manager still tell a resume.
bool Loaded() {
#if defined(KOVALO_HAVE_QT_DBUS)
  if (!SystemBusThere()) return false;
  QDBusConnectionInterface* bus = QDBusConnection::systemBus().interface();
  if (bus == nullptr ||
      !bus->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager"))) {
    return false;
  }
#endif
  return QNetworkInformation::loadDefaultBackend();
}

}  // namespace

void ListenForNetworkChanges() {
  if (!Loaded()) return;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (info == nullptr) return;
  auto reachability = std::make_shared<Reachability>(info->reachability());
  auto medium = std::make_shared<Medium>(info->transportMedium());
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                   [reachability](Reachability now) {
                     const Reachability before = *reachability;
                     *reachability = now;
                     if (before != Reachability::Unknown && now > before) NoteWakeNotice();
                   });
  QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, [medium](Medium now) {
    const Medium before = *medium;
    *medium = now;
    if (before != Medium::Unknown && now != Medium::Unknown && now != before) {
      NoteWakeNotice();
    }
  });
}

}  // namespace platform::qt
