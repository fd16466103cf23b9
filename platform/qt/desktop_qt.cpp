// The screens as Qt reports them, kept for every thread: windows are placed
// on the timer's thread as well (the notification box).
#include <QGuiApplication>
#include <QScreen>

#include <mutex>
#include <vector>

#include "platform/gui/application.h"
#include "platform/qt/gui_internal.h"

namespace platform::gui::qt {

namespace {

std::mutex g_desktop_mutex;
common::DesktopLayout g_desktop;  // guarded by g_desktop_mutex

void RecordDesktop() {
  common::DesktopLayout layout;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    std::vector<common::PixelRect> screens;
    std::size_t primary_index = 0;
    for (const QScreen* screen : primary->virtualSiblings()) {
      if (screen == primary) primary_index = screens.size();
      const QRect r = screen->geometry();
      screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    layout = common::DesktopLayout(screens, primary_index);
  }
  std::lock_guard lock(g_desktop_mutex);
  g_desktop = layout;
}

void FollowScreen(QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, qApp, &RecordDesktop);
}

}  // namespace

void WatchScreens() {
  RecordDesktop();
  for (QScreen* screen : QGuiApplication::screens()) FollowScreen(screen);
  QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* screen) {
    FollowScreen(screen);
    RecordDesktop();
  });
  // Reported while the screen is still listed: look again once it is gone.
  QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, &RecordDesktop,
                   Qt::QueuedConnection);
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, &RecordDesktop);
}

common::DesktopLayout Desktop() {
  std::lock_guard lock(g_desktop_mutex);
  return g_desktop;
}

QRect ToQtScreenRect(const Rect& r) {
  const common::PixelRect p = Desktop().ToSystem(r);
  return {p.x, p.y, p.width, p.height};
}

Rect FromQtScreenRect(const QRect& r) {
  return Desktop().FromSystem({r.x(), r.y(), r.width(), r.height()});
}

}  // namespace platform::gui::qt

namespace platform::gui {

Size DesktopSize() {
  return qt::Desktop().DesktopSize();
}

Rect PrimaryScreen() {
  return qt::Desktop().PrimaryScreen();
}

}  // namespace platform::gui
