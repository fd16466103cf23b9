// Shared inside the Qt backend only: the state behind the Dialog and Control
// proxies, and the conversions between the program's conventions (code
// pages, palette indexes, compound font names, lower-left geometry) and
// Qt's. What both backends share lives in platform/gui/common/.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/gui/common/desktop_layout.h"
#include "platform/gui/common/operation_queue.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/geometry.h"

namespace platform::gui::qt {

// --- operation queue (platform/gui/common/operation_queue.h) -----------------

using common::Drain;
using common::Exiting;
using common::OnGuiThread;
using common::Post;
using common::StartQueue;

// --- text, colours, fonts ----------------------------------------------------

QString ToQt(std::string_view text, CodePage cp = CodePage::Ansi);
std::string FromQt(const QString& text, CodePage cp = CodePage::Ansi);
// A palette index (0..15) or a negative system colour code.
QColor ColourOf(int colour);
// "8.Arial" -> Arial (or its stand-in), 8 points. False when the name has no
// point size.
bool FontOf(std::string_view compound_name, QFont& font);
// The program icon at every size it was built in.
QIcon ProgramIcon();

// --- desktop ------------------------------------------------------------------

// Follows the screens from now on (GUI thread), so that every thread can
// ask where they lie.
void WatchScreens();
common::DesktopLayout Desktop();
// A top-level window's outer frame between the program's terms and Qt's
// screen coordinates.
QRect ToQtScreenRect(const Rect& r);
Rect FromQtScreenRect(const QRect& r);

// --- geometry --------------------------------------------------------------

// Program rectangle (lower-left, y up) inside an area of `area_height`
// pixels -> Qt rectangle (top-left, y down), rounded to whole pixels.
QRect ToQtRect(const Rect& r, int area_height);
Rect FromQtRect(const QRect& r, int area_height);

class DialogWindow;

// Qt's parent takes the child over.
template <class W>
W* AdoptChild(std::unique_ptr<W> widget, QWidget* parent) {
  widget->setParent(parent);
  return widget.release();
}

}  // namespace platform::gui::qt

namespace platform::gui {

struct Dialog::Impl : std::enable_shared_from_this<Dialog::Impl> {
  Impl() = default;
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // As last asked for; any thread.
  std::atomic<bool> exists{false};
  std::atomic<bool> visible{false};

  // GUI thread only.
  std::unique_ptr<qt::DialogWindow> window;
  std::function<void()> on_close;
  std::function<void()> on_quit;
  std::function<void()> on_mouse_down;
  bool destroyed = false;

  void DestroyWindow();
};

struct Control::Impl {
  std::weak_ptr<Dialog::Impl> dialog;
  Rect program;              // as asked; re-applied when the parent resizes
  QPointer<QWidget> widget;  // GUI thread only
  std::function<void(bool)> on_selected;
  std::function<void()> on_activate;
};

}  // namespace platform::gui

namespace platform::gui::qt {

// The top-level window; its own client area is the dialog's drawing area.
class DialogWindow : public QWidget {
 public:
  DialogWindow(Dialog::Impl* owner, Rect outer, bool fixed_size);

  // Places the window at its program geometry, frame included.
  void ApplyGeometry();
  // Its frame's lower-left corner to `pos`; the size stays.
  void MoveTo(Point pos);
  // The screens changed: its place in the program's terms is read again
  // from where it lies, which the change did not move.
  void FollowScreens();
  void AddControl(std::shared_ptr<Control::Impl> control);
  void PlaceControl(Control::Impl& control) const;
  // The proxy lets go of the window before it is deleted later.
  void Detach() { owner_ = nullptr; }
  // Not listed in the task list or the pager, whatever its kind.
  void KeepOffTaskList() { off_task_list_ = true; }
  bool OffTaskList() const { return off_task_list_; }
  void SetMark(Mark mark, QColor colour) {
    mark_ = mark;
    mark_colour_ = colour;
    update();
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FollowFrame();

  Dialog::Impl* owner_;
  Rect outer_;
  bool fixed_size_;
  QMargins frame_;  // frame margins the client size was last fitted to
  bool off_task_list_ = false;
  Mark mark_ = Mark::None;
  QColor mark_colour_;
  std::vector<std::shared_ptr<Control::Impl>> controls_;
};

// The window of a dialog, or null when it is not (or no longer) created.
DialogWindow* WindowOf(const std::shared_ptr<Dialog::Impl>& dialog);

// Makes the shared state of a new control and queues its creation: `build`
// runs on the GUI thread with the dialog's window and returns the widget.
std::shared_ptr<Control::Impl> CreateControl(
    Dialog& parent, Point pos, Size size,
    std::function<QWidget*(DialogWindow& window, const std::shared_ptr<Control::Impl>& control)>
        build);

// Asks the X11 window manager to leave the window out of the task list and
// the pager; elsewhere nothing. Before each time the window is shown.
void KeepOffTaskList(QWidget& window);

// Sets a palette role of a widget to a program colour.
void SetColour(QWidget& widget, QPalette::ColorRole role, int colour);

// Quit requests from signals, the session and the event loop.
void InstallQuitSources();
void RegisterDialog(const std::shared_ptr<Dialog::Impl>& dialog);
// The dialogs whose windows exist, oldest first.
std::vector<std::shared_ptr<Dialog::Impl>> LivingDialogs();
void RequestQuit();

}  // namespace platform::gui::qt
