// Dialog proxies: every operation is queued (platform/gui/common); the
// proxy answers Exists/IsVisible from what was last asked.
#include <QApplication>
#include <QWindow>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {

Qt::WindowFlags FlagsFor(const DialogSettings& s) {
  if (s.pinned && !s.title_bar) {
    // Not a tool window: without an owner, Qt makes one transient for a
    // hidden window of its own, and a compositor that places windows itself
    // shows such a window nowhere or where it likes. A plain window with a
    // place of its own lands where asked.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (s.always_on_top) flags |= Qt::WindowStaysOnTopHint;
    return flags;
  }
  Qt::WindowFlags flags = s.task_list ? Qt::Window : Qt::Tool;
  if (!s.title_bar) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowCloseButtonHint;
    if (s.min_button) flags |= Qt::WindowMinimizeButtonHint;
    if (s.max_button && s.border != 4) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (s.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

// Qt's setters tell the accessibility bridge of a change themselves, which
// is what makes a screen reader announce a new state.
void NameForScreenReaders(QWidget& window, const QString& text) {
  const qsizetype line_end = text.indexOf(u'\n');
  const QString name = line_end < 0 ? text : text.left(line_end);
  const QString description = line_end < 0 ? text : text.mid(line_end + 1);
  window.setAccessibleName(name);
  window.setAccessibleDescription(description);
}

void CreateWindow(const std::shared_ptr<Dialog::Impl>& impl,
                  const std::shared_ptr<Dialog::Impl>& owner, Rect outer, const DialogSettings& s) {
  auto window = std::make_unique<qt::DialogWindow>(impl.get(), outer, s.border == 4);
  window->setWindowFlags(FlagsFor(s));
  window->setWindowTitle(qt::ToQt(s.title));
  if (s.icon) window->setWindowIcon(qt::ProgramIcon());
  window->setAutoFillBackground(true);
  if (s.pinned && !s.title_bar) {
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // The square says its state in words while the pointer rests on it,
    // although it never becomes the active window.
    window->setAttribute(Qt::WA_AlwaysShowToolTips);
    window->KeepOffTaskList();
  }
  window->ApplyGeometry();
  if (qt::DialogWindow* owner_window = qt::WindowOf(owner)) {
    // Owned windows stay above their owner; they are not Qt children, so
    // each one lives exactly as long as its own proxy asks.
    window->winId();
    owner_window->winId();
    if (window->windowHandle() != nullptr) {
      window->windowHandle()->setTransientParent(owner_window->windowHandle());
    }
  }
  impl->window = std::move(window);
  qt::RegisterDialog(impl);
}

}  // namespace

Dialog::Impl::~Impl() {
  // Reached on the GUI thread (the last reference is held by the queued
  // destroy operation) or at the end of the process, when the window is
  // left to go with it.
  if (!window) return;
  if (qt::Exiting() || QCoreApplication::instance() == nullptr) {
    (void)window.release();
    return;
  }
  DestroyWindow();
}

void Dialog::Impl::DestroyWindow() {
  destroyed = true;
  if (!window) return;
  window->Detach();
  window->hide();
  // Later, since a destroy may come from inside one of the window's own
  // event handlers.
  window.release()->deleteLater();
}

Dialog::Dialog(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Dialog::~Dialog() {
  if (qt::Exiting() || !impl_->exists.load()) return;
  impl_->exists.store(false);
  impl_->visible.store(false);
  qt::Post([impl = impl_] { impl->DestroyWindow(); });
}

std::shared_ptr<Dialog> Dialog::Create(const Dialog* owner, Point pos, Size size,
                                       const DialogSettings& settings) {
  auto impl = std::make_shared<Impl>();
  impl->exists.store(true);
  std::shared_ptr<Impl> owner_impl = owner != nullptr ? owner->impl_ : nullptr;
  qt::Post([impl, owner_impl, outer = Rect{pos, size}, settings] {
    CreateWindow(impl, owner_impl, outer, settings);
  });
  return std::shared_ptr<Dialog>(new Dialog(std::move(impl)));
}

void Dialog::Show() {
  if (!impl_->exists.load()) return;
  impl_->visible.store(true);
  qt::Post([impl = impl_] {
    if (impl->window) impl->window->show();
  });
}

void Dialog::Hide() {
  impl_->visible.store(false);
  qt::Post([impl = impl_] {
    if (impl->window) impl->window->hide();
  });
}

void Dialog::Destroy() {
  impl_->exists.store(false);
  impl_->visible.store(false);
  qt::Post([impl = impl_] { impl->DestroyWindow(); });
}

void Dialog::SetModal(bool modal) {
  qt::Post([impl = impl_, modal] {
    QWidget* w = impl->window.get();
    if (w == nullptr) return;
    const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (w->windowModality() == wanted) return;
    // Qt takes a modality change only while the window is hidden.
    const bool shown = w->isVisible();
    if (shown) w->hide();
    w->setWindowModality(wanted);
    if (shown) w->show();
  });
}

void Dialog::SetBackground(int colour) {
  qt::Post([impl = impl_, colour] {
    if (impl->window) qt::SetColour(*impl->window, QPalette::Window, colour);
  });
}

void Dialog::SetMark(Mark mark, int colour) {
  qt::Post([impl = impl_, mark, colour] {
    if (impl->window) impl->window->SetMark(mark, qt::ColourOf(colour));
  });
}

void Dialog::SetToolTip(const std::string& ansi_text) {
  qt::Post([impl = impl_, ansi_text] {
    if (!impl->window) return;
    const QString text = qt::ToQt(ansi_text, CodePage::Ansi);
    impl->window->setToolTip(text);
    if (impl->window->windowFlags().testFlag(Qt::FramelessWindowHint))
      NameForScreenReaders(*impl->window, text);
  });
}

void Dialog::SetFont(const std::string& compound_name) {
  qt::Post([impl = impl_, compound_name] {
    QFont font;
    if (impl->window && qt::FontOf(compound_name, font)) impl->window->setFont(font);
  });
}

bool Dialog::Exists() const {
  return impl_->exists.load();
}
bool Dialog::IsVisible() const {
  return impl_->visible.load();
}

void Dialog::OnClose(std::function<void()> cb) {
  qt::Post([impl = impl_, cb = std::move(cb)] { impl->on_close = cb; });
}

void Dialog::OnQuit(std::function<void()> cb) {
  qt::Post([impl = impl_, cb = std::move(cb)] { impl->on_quit = cb; });
}

void Dialog::OnMouseDown(std::function<void()> cb) {
  qt::Post([impl = impl_, cb = std::move(cb)] { impl->on_mouse_down = cb; });
}

Rect Dialog::Bounds() const {
  qt::Drain();
  const QWidget* w = impl_->window.get();
  if (w == nullptr) return {};
  return qt::FromQtScreenRect(w->frameGeometry());
}

}  // namespace platform::gui
