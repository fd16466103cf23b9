// The top-level window behind a Dialog. Its client area is the drawing area;
// controls keep their program geometry and are placed again whenever the
// client area changes height, since their y counts from its bottom edge.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "platform/qt/gui_internal.h"

namespace platform::gui::qt {

DialogWindow::DialogWindow(Dialog::Impl* owner, Rect outer, bool fixed_size)
    : owner_(owner), outer_(outer), fixed_size_(fixed_size) {}

void DialogWindow::ApplyGeometry() {
  const QRect outer = ToQtScreenRect(outer_);
  // The asked size includes the frame: whatever the window manager adds
  // comes off the client area.
  const QSize client(std::max(0, outer.width() - frame_.left() - frame_.right()),
                     std::max(0, outer.height() - frame_.top() - frame_.bottom()));
  if (fixed_size_) {
    setFixedSize(client);
  } else {
    resize(client);
  }
  move(outer.topLeft());  // a top-level move places the frame
}

void DialogWindow::MoveTo(Point pos) {
  outer_.pos = pos;
  ApplyGeometry();
}

void DialogWindow::FollowScreens() {
  outer_.pos = FromQtScreenRect(frameGeometry()).pos;
}

void DialogWindow::FollowFrame() {
  if (!isVisible()) return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
  if (margins == frame_) return;
  frame_ = margins;
  ApplyGeometry();
}

void DialogWindow::AddControl(std::shared_ptr<Control::Impl> control) {
  PlaceControl(*control);
  controls_.push_back(std::move(control));
}

void DialogWindow::PlaceControl(Control::Impl& control) const {
  if (control.widget.isNull()) return;
  control.widget->setGeometry(ToQtRect(control.program, height()));
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // A close request is only reported; the program decides what to do.
  event->ignore();
  if (owner_ == nullptr) return;
  const auto cb = owner_->on_close;
  if (cb) cb();
}

void DialogWindow::mousePressEvent(QMouseEvent* event) {
  const bool counted = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
  event->accept();
  if (!counted || owner_ == nullptr) return;
  const auto cb = owner_->on_mouse_down;
  if (cb) cb();
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  // What reaches the window is what its focused control left: key presses
  // travel no further. In a window with a title bar Escape asks to close,
  // and Enter presses the default button, as in a dialog box; windows
  // without one (the square, the notification box) take no key.
  event->accept();
  if (owner_ == nullptr || windowFlags().testFlag(Qt::FramelessWindowHint)) return;
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return;
  if (event->key() == Qt::Key_Escape) {
    const auto cb = owner_->on_close;
    if (cb) cb();
    return;
  }
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return;
  for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    if (button->isDefault() && button->isEnabled() && button->isVisible()) {
      button->click();
      return;
    }
  }
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (const auto& control : controls_) PlaceControl(*control);
}

void DialogWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FollowFrame();
}

void DialogWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);  // the background is filled already
  if (mark_ == Mark::None) return;
  QPainter painter(this);
  const QRect r = rect();
  const int third = std::max(1, (std::min(r.width(), r.height()) + 1) / 3);
  switch (mark_) {
    case Mark::Frame:
      painter.setPen(QPen(mark_colour_, 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(r.adjusted(0, 0, -1, -1));
      break;
    case Mark::Notch:
      painter.fillRect(QRect(0, r.height() - third, third, third), mark_colour_);
      break;
    case Mark::Dash: {
      const int thick = std::max(2, r.height() / 6);
      painter.fillRect(
          QRect(third / 2, (r.height() - thick) / 2, r.width() - 2 * (third / 2), thick),
          mark_colour_);
      break;
    }
    case Mark::None:
      break;
  }
}

void DialogWindow::showEvent(QShowEvent* event) {
  // Comes before the window is mapped, while hints still count.
  if (off_task_list_) qt::KeepOffTaskList(*this);
  QWidget::showEvent(event);
  FollowFrame();
}

DialogWindow* WindowOf(const std::shared_ptr<Dialog::Impl>& dialog) {
  if (!dialog) return nullptr;
  return dialog->window.get();
}

}  // namespace platform::gui::qt
