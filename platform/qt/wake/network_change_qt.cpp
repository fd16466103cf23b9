// Qt's network information, where a backend for this system loads (the
// network manager's over the system bus, else GLib's network monitor). Its
// first report after loading only tells the state found, and a network going
// away is no reason to try the service.
#include <memory>

#include <QCoreApplication>
#include <QNetworkInformation>

#include "platform/qt/wake/wake_listeners.h"
#include "platform/wake_notices.h"

namespace platform::qt {

namespace {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

bool Loaded() {
  if (QNetworkInformation::loadDefaultBackend()) return true;
  return QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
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
