// The screens as Qt reports them, kept for every thread: windows are placed
// on the timer's thread as well (the notification box). A change of the
// screens brings lost windows back and tells the program.
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/test_access.h"
#include "platform/qt/gui_internal.h"

namespace platform::gui::qt {

namespace {

std::mutex g_desktop_mutex;
common::DesktopLayout g_desktop;                        // guarded by g_desktop_mutex
std::optional<testing::ScreenList> g_override;          // guarded by g_desktop_mutex
std::vector<std::function<void()>> g_screen_callbacks;  // GUI thread only
bool g_change_pending = false;                          // GUI thread only

common::DesktopLayout SystemDesktop() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return {};
  std::vector<common::PixelRect> screens;
  std::size_t primary_index = 0;
  for (const QScreen* screen : primary->virtualSiblings()) {
    if (screen == primary) primary_index = screens.size();
    const QRect r = screen->geometry();
    screens.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  return common::DesktopLayout(screens, primary_index);
}

void RecordDesktop() {
  common::DesktopLayout layout = SystemDesktop();
  std::lock_guard lock(g_desktop_mutex);
  if (g_override) layout = common::DesktopLayout(g_override->screens, g_override->primary);
  g_desktop = layout;
}

void BringBackLostWindows() {
  const common::DesktopLayout desktop = Desktop();
  for (const std::shared_ptr<Dialog::Impl>& dialog : LivingDialogs()) {
    DialogWindow* window = WindowOf(dialog);
    if (window == nullptr) continue;
    window->FollowScreens();
    const QRect f = window->frameGeometry();
    if (const auto back = desktop.BroughtBack({f.x(), f.y(), f.width(), f.height()})) {
      window->MoveTo(desktop.FromSystem(*back).pos);
    }
  }
}

// Qt reports one change as several signals (a screen added, the primary
// one moved, geometries changed): the program hears of it once they are
// all in.
void ScreensChanged() {
  RecordDesktop();
  if (g_change_pending) return;
  g_change_pending = true;
  QMetaObject::invokeMethod(
      qApp,
      [] {
        g_change_pending = false;
        RecordDesktop();
        BringBackLostWindows();
        // A callback may add another.
        const std::vector<std::function<void()>> callbacks = g_screen_callbacks;
        for (const auto& cb : callbacks) cb();
      },
      Qt::QueuedConnection);
}

void FollowScreen(QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, qApp, &ScreensChanged);
}

}  // namespace

void WatchScreens() {
  RecordDesktop();
  for (QScreen* screen : QGuiApplication::screens()) FollowScreen(screen);
  QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [](QScreen* screen) {
    FollowScreen(screen);
    ScreensChanged();
  });
  // Reported while the screen is still listed: look again once it is gone.
  QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, &ScreensChanged,
                   Qt::QueuedConnection);
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, &ScreensChanged);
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

void OnScreensChanged(std::function<void()> cb) {
  qt::g_screen_callbacks.push_back(std::move(cb));
}

void PlaceWindow(Dialog& dialog, Point pos) {
  qt::Post([impl = dialog.impl().shared_from_this(), pos] {
    if (qt::DialogWindow* window = qt::WindowOf(impl)) window->MoveTo(pos);
  });
}

namespace testing {

void OverrideScreens(std::optional<ScreenList> screens) {
  {
    std::lock_guard lock(qt::g_desktop_mutex);
    qt::g_override = std::move(screens);
  }
  qt::RecordDesktop();
}

}  // namespace testing

}  // namespace platform::gui
