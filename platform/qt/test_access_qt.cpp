// platform/gui/test_access.h on Qt: the widgets behind the proxies.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>

#include <csignal>

#include "platform/gui/test_access.h"
#include "platform/qt/gui_internal.h"
#include "platform/qt/qt_access.h"

namespace platform::gui::testing {

namespace {

// An id is the widget's address and nothing checks it, so it must not be used once the widget is
// destroyed. A null widget and a zero id stand for each other.
QWidget* W(NativeId id) {
  return reinterpret_cast<QWidget*>(id);
}
NativeId Id(const QWidget* widget) {
  return reinterpret_cast<NativeId>(widget);
}
std::string Utf8(const QString& text) {
  return text.toStdString();
}

}  // namespace

NativeId IdOf(const Dialog& dialog) {
  return Id(qt::WidgetOf(dialog));
}
NativeId IdOf(const Control& control) {
  return Id(qt::WidgetOf(control));
}

// With carry_out false the queued operations stay queued, and the answer is the state before them.
// Windows come in the order their dialogs were created.
std::vector<NativeId> ShownWindows(bool carry_out) {
  if (carry_out) qt::Drain();
  std::vector<NativeId> shown;
  for (const auto& dialog : qt::LivingDialogs()) {
    if (dialog->window->isVisible()) shown.push_back(Id(dialog->window.get()));
  }
  return shown;
}

// Draining first lets a test see the effect of what it has just asked of a proxy.
bool IsShown(NativeId window) {
  qt::Drain();
  return W(window) != nullptr && W(window)->isVisible();
}

// Screen coordinates, with the frame the window manager adds; ClientRect is without a frame and
// relative to the control's parent.
PixelRect ScreenRect(NativeId window) {
  qt::Drain();
  const QRect r = W(window)->frameGeometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

PixelRect ClientRect(NativeId control) {
  qt::Drain();
  const QRect r = W(control)->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

// Direct children only. Child objects that are no widgets fail the cast, and child windows, such
// as an owned dialog, are left out by isWindow().
std::vector<NativeId> ControlsOf(NativeId window) {
  qt::Drain();
  std::vector<NativeId> controls;
  for (const QObject* child : W(window)->children()) {
    const auto* widget = qobject_cast<const QWidget*>(child);
    if (widget != nullptr && !widget->isWindow()) controls.push_back(Id(widget));
  }
  return controls;
}

WindowTraits TraitsOf(NativeId window) {
  qt::Drain();
  const QWidget* w = W(window);
  const Qt::WindowFlags flags = w->windowFlags();
  WindowTraits t;
  t.title = Utf8(w->windowTitle());
  t.title_bar = !flags.testFlag(Qt::FramelessWindowHint);
  // Null for a window of another class, which is then judged by its window type alone.
  const auto* dialog_window = dynamic_cast<const qt::DialogWindow*>(w);
  t.task_list =
      w->windowType() != Qt::Tool && (dialog_window == nullptr || !dialog_window->OffTaskList());
  t.on_top = flags.testFlag(Qt::WindowStaysOnTopHint);
  // The hint may be set on a frameless window too, but without a title bar there is no button to
  // see.
  t.min_button = t.title_bar && flags.testFlag(Qt::WindowMinimizeButtonHint);
  t.max_button = t.title_bar && flags.testFlag(Qt::WindowMaximizeButtonHint);
  // A fixed size is one whose minimum and maximum are equal.
  t.resizable = w->minimumSize() != w->maximumSize();
  t.icon = !w->windowIcon().isNull();
  return t;
}

// The text is as it was set, so an ampersand that marks an access key is still in it. Other kinds
// of widget give an empty string.
std::string TextOf(NativeId control) {
  qt::Drain();
  const QWidget* w = W(control);
  if (const auto* label = qobject_cast<const QLabel*>(w)) return Utf8(label->text());
  if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return Utf8(edit->text());
  if (const auto* mle = qobject_cast<const QPlainTextEdit*>(w)) return Utf8(mle->toPlainText());
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return Utf8(button->text());
  return {};
}

std::string ToolTipOf(NativeId window) {
  qt::Drain();
  return Utf8(W(window)->toolTip());
}

std::string AccessibleNameOf(NativeId window) {
  qt::Drain();
  // For an entry field without a name of its own Qt takes the text of its buddy label, which
  // Sle::Create sets.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(W(window));
  return accessible != nullptr ? Utf8(accessible->text(QAccessible::Name)) : std::string();
}

FontInfo FontOf(NativeId window_or_control) {
  qt::Drain();
  const QFont font = W(window_or_control)->font();
  // The size is the one asked for, or -1 if the font was set in pixels; the pitch is that of the
  // font the system really matched.
  return {font.pointSize(), QFontInfo(font).fixedPitch()};
}

// The way back from the label's Qt flags to align bits. The bits start from kLeft and others are
// added, so a label at the top left gives just kLeft.
int AlignmentOf(NativeId static_text) {
  qt::Drain();
  const auto* label = qobject_cast<const QLabel*>(W(static_text));
  if (label == nullptr) return 0;
  const Qt::Alignment a = label->alignment();
  int bits = align::kLeft;
  if (a.testFlag(Qt::AlignRight)) bits |= align::kRight;
  if (a.testFlag(Qt::AlignHCenter)) bits |= align::kCentre;
  if (a.testFlag(Qt::AlignVCenter)) bits |= align::kVCentre;
  return bits;
}

EditTraits EditTraitsOf(NativeId edit) {
  qt::Drain();
  EditTraits t;
  if (const auto* line = qobject_cast<const QLineEdit*>(W(edit))) {
    // This can exceed the limit given at creation, since Sle::SetData raises it for a longer text:
    // limit 10 and a text of 25 characters give 25.
    t.max_length = line->maxLength();
    t.concealed = line->echoMode() == QLineEdit::Password;
    t.read_only = line->isReadOnly();
  } else if (const auto* mle = qobject_cast<const QPlainTextEdit*>(W(edit))) {
    // Stands for no limit, as QPlainTextEdit has none.
    t.max_length = -1;
    t.read_only = mle->isReadOnly();
    t.word_wrap = mle->lineWrapMode() != QPlainTextEdit::NoWrap;
  }
  return t;
}

bool IsChecked(NativeId check_box) {
  qt::Drain();
  const auto* box = qobject_cast<const QCheckBox*>(W(check_box));
  return box != nullptr && box->isChecked();
}

// Qt's focus chain is a ring, so the walk starts after the window and ends on coming back to it. A
// field made without tab_stop has ClickFocus, which lacks the TabFocus bit, and is passed over.
std::vector<NativeId> TabOrder(NativeId window) {
  qt::Drain();
  QWidget* top = W(window);
  std::vector<NativeId> order;
  QWidget* w = top->nextInFocusChain();
  while (w != nullptr && w != top && order.size() < 1000) {
    if (w->window() == top && (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled()) {
      order.push_back(Id(w));
    }
    w = w->nextInFocusChain();
  }
  return order;
}

int FirstVisibleLine(NativeId mle) {
  qt::Drain();
  const auto* edit = qobject_cast<const QPlainTextEdit*>(W(mle));
  if (edit == nullptr) return 0;
  // The point lies just inside the top left corner of the view. Blocks count from 0, hence the 1
  // added; a wrapped paragraph is one block, however many rows it fills.
  return edit->cursorForPosition(QPoint(4, 4)).block().blockNumber() + 1;
}

// Reads the palette only, so nothing need be painted; PixelAt renders the window and reads the
// result.
Rgb BackgroundOf(NativeId window, bool carry_out) {
  if (carry_out) qt::Drain();
  const QColor c = W(window)->palette().color(QPalette::Window);
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

Rgb PixelAt(NativeId window, int x, int y) {
  qt::Drain();
  // grab() paints the widget afresh, so other windows covering it do not matter. The point must
  // lie within the image.
  const QColor c = QColor(W(window)->grab().toImage().pixel(x, y));
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
          static_cast<std::uint8_t>(c.blue())};
}

bool TakesInput(NativeId window) {
  qt::Drain();
  const QWidget* modal = QApplication::activeModalWidget();
  return modal == nullptr || modal == W(window);
}

NativeId FocusedControl() {
  qt::Drain();
  return Id(QApplication::focusWidget());
}

// A box that blocks its caller can be reached from a step set with RunLater, which runs in the
// box's own event loop.
MessageBoxInfo ShownMessageBox() {
  MessageBoxInfo info;
  const auto* box = qobject_cast<const QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return info;
  info.shown = true;
  info.text = Utf8(box->text());
  info.title = Utf8(box->windowTitle());
  info.buttons = static_cast<int>(box->buttons().size());
  return info;
}

bool ConfirmMessageBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || box->button(QMessageBox::Ok) == nullptr) return false;
  box->button(QMessageBox::Ok)->click();
  return true;
}

// False, with nothing clicked, when the box lacks the button: Yes asked of a box with only OK,
// say.
bool AnswerMessageBox(Answer answer) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) return false;
  const QMessageBox::StandardButton which = answer == Answer::Yes  ? QMessageBox::Yes
                                            : answer == Answer::No ? QMessageBox::No
                                                                   : QMessageBox::Cancel;
  QAbstractButton* button = box->button(which);
  if (button == nullptr) return false;
  button->click();
  return true;
}

void PressKey(Key key) {
  qt::Drain();
  int code = Qt::Key_Tab;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  switch (key) {
    case Key::Tab:
      break;
    case Key::BackTab:
      code = Qt::Key_Backtab;
      // Qt reports Shift+Tab as Key_Backtab with Shift still held.
      modifiers = Qt::ShiftModifier;
      break;
    case Key::Escape:
      code = Qt::Key_Escape;
      break;
    case Key::Enter:
      code = Qt::Key_Return;
      break;
    case Key::Space:
      code = Qt::Key_Space;
      break;
  }
  // Keys go to the focused control, else to the window that has the
  // keyboard: the modal one.
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = QApplication::activeModalWidget();
  if (target == nullptr) target = QApplication::activeWindow();
  if (target == nullptr) return;
  // An entry field inserts the event's text, not its key code, so Space must carry one.
  const QString text = key == Key::Space ? QStringLiteral(" ") : QString();
  // Posted, as the window system's keys come: a key that opens a modal
  // window returns to the caller's loop at once.
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, code, modifiers, text));
  // A button is clicked when Space is released, so the press alone would not do. Qt deletes posted
  // events itself, hence the plain new.
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, code, modifiers, text));
}

void PressAccessKey(char letter) {
  qt::Drain();
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) return;
  // Holds for the letters A to Z in either case: 's' becomes 'S', 18 places after 'A', which gives
  // Key_S.
  const int code = Qt::Key_A + (QChar::fromLatin1(letter).toUpper().unicode() - u'A');
  // Shortcuts are matched from the override event Qt sends first.
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, code, Qt::AltModifier,
                                                    QString(QChar::fromLatin1(letter))));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, code, Qt::AltModifier,
                                                    QString(QChar::fromLatin1(letter))));
}

void Click(NativeId control) {
  qt::Drain();
  // The handlers run inside click(), so a modal box they open keeps this call from returning. A
  // disabled button ignores it.
  if (auto* button = qobject_cast<QAbstractButton*>(W(control))) button->click();
}

void TypeText(NativeId edit, const std::string& utf8_text) {
  qt::Drain();
  // Replaces the whole text and is cut at the field's maximum length, unlike Sle::SetData.
  if (auto* line = qobject_cast<QLineEdit*>(W(edit)))
    line->setText(QString::fromStdString(utf8_text));
}

bool RequestClose(NativeId window) {
  qt::Drain();
  // False when the window refused to close.
  return W(window)->close();
}

void PressMouse(NativeId window, MouseButton button, int x, int y) {
  qt::Drain();
  QWidget* top = W(window);
  // What the window system would hit: children that let presses through
  // (text lines) are passed over.
  QWidget* target = top->childAt(x, y);
  if (target == nullptr) target = top;
  const Qt::MouseButton b = button == MouseButton::Left    ? Qt::LeftButton
                            : button == MouseButton::Right ? Qt::RightButton
                                                           : Qt::MiddleButton;
  // For a child at (10, 20) a press at (15, 26) in the window arrives as (5, 6).
  const QPointF local = target->mapFrom(top, QPointF(x, y));
  QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), b, b,
                    Qt::NoModifier);
  // Sent, not posted: the handler has run when this returns, so the event can live on the stack.
  QApplication::sendEvent(target, &press);
}

void ResizeDrawingArea(NativeId window, int width, int height) {
  qt::Drain();
  W(window)->resize(width, height);
}

// The signals need InstallQuitSources to have run, or their default action ends the process. The
// handler only writes a byte, and RequestQuit follows when the event loop reads it. The posted
// Quit event is caught by QuitEventFilter, also once the loop runs.
void AskToEnd(EndRequest request) {
  switch (request) {
    case EndRequest::Interrupt:
      ::raise(SIGINT);
      break;
    case EndRequest::Terminate:
      ::raise(SIGTERM);
      break;
    case EndRequest::SessionEnd:
      // What the platform's session handling delivers.
      QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
      break;
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of 0, and one met in the last pass still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void RunLater(std::chrono::milliseconds delay, std::function<void()> step) {
  // With the application as context the step runs in its thread, and is dropped if the application
  // goes first.
  QTimer::singleShot(delay, QCoreApplication::instance(), std::move(step));
}

// Leaves quitting_ourselves unset, so the aboutToQuit handler takes this for an end from outside
// and calls RequestQuit.
void EndEventLoop() {
  QCoreApplication::exit(1);
}

void Settle() {
  qt::Drain();
  QCoreApplication::processEvents();
  // processEvents() may leave objects given to deleteLater() waiting for an outer loop, so they
  // are deleted here, last, to include those the steps before gave up.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace platform::gui::testing
