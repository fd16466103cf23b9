/*
 * Copies Qt's list of screens into plain descriptions, in Qt's order, or gives an empty list when
 * Qt cannot be asked.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "platform/gui/screen_layout.h"
#include "platform/qt/gui_internal.h"

namespace platform::gui {

std::vector<ScreenDescription> ScreenLayout() {
  std::vector<ScreenDescription> screens;
  // Qt's screens belong to its thread; without a running toolkit there are
  // none to ask.
  if (QGuiApplication::instance() == nullptr ||
      QThread::currentThread() != QGuiApplication::instance()->thread())
    return screens;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    ScreenDescription d;
    d.name = screen->name().toStdString();
    const QRect r = screen->geometry();
    // Only the size of the work area is kept, not its position.
    const QRect work = screen->availableGeometry();
    d.x = r.x();
    d.y = r.y();
    d.width = r.width();
    d.height = r.height();
    d.work_width = work.width();
    d.work_height = work.height();
    // Geometry is in device-independent pixels: a width of 1920 at scale 2 is 3840 pixels on the
    // device.
    d.scale = screen->devicePixelRatio();
    d.primary = screen == primary;
    screens.push_back(std::move(d));
  }
  return screens;
}

}  // namespace platform::gui
