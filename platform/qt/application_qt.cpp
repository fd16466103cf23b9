// The application object, the event loops and the message box.
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>
#include <vector>

#include "platform/gui/application.h"
#include "platform/qt/gui_internal.h"
#include "platform/qt/session_platform.h"

namespace platform::gui {

namespace {

// QApplication keeps references to argc and argv for its whole life.
struct Arguments {
  int argc = 0;
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

Arguments& TheArguments() {
  static Arguments args;
  return args;
}

}  // namespace

namespace qt {
namespace {

// Qt centres a box without a parent on the screen under the pointer; the
// program's windows belong on the primary screen.
class PrimaryScreenMessageBox : public QMessageBox {
 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // settles the box's size
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
      // The frame as far as it is known before the box is mapped.
      QRect frame = frameGeometry();
      frame.moveCenter(primary->availableGeometry().center());
      move(frame.topLeft());
    }
  }
};

// While a box is up, it has the keyboard; the window that had it before gets
// it back afterwards. Without a window manager (and with one that takes a
// box without a parent for a window of its own) the keyboard would stay
// nowhere, and the user's next keys would reach no window.
class KeyboardBackAfterBox {
 public:
  KeyboardBackAfterBox() : before_(QApplication::activeWindow()) {}
  ~KeyboardBackAfterBox() {
    const QWidget* now = QApplication::activeWindow();
    if (before_ && before_->isVisible() && (now == nullptr || !now->isVisible())) {
      before_->activateWindow();
    }
  }
  KeyboardBackAfterBox(const KeyboardBackAfterBox&) = delete;
  KeyboardBackAfterBox& operator=(const KeyboardBackAfterBox&) = delete;

 private:
  QPointer<QWidget> before_;
};

}  // namespace
}  // namespace qt

void Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  Arguments& args = TheArguments();
  for (int i = 0; i < argc; ++i) args.storage.emplace_back(argv[i] != nullptr ? argv[i] : "");
  if (args.storage.empty()) args.storage.emplace_back("kovalo");
  if (qt::WantsX11OnWayland([](const char* name) { return std::getenv(name); }, args.storage)) {
    // Not through the environment: programs started from here (the file
    // browser, the web browser) choose for themselves.
    args.storage.emplace_back("-platform");
    args.storage.emplace_back("xcb");
  }
  for (std::string& s : args.storage) args.argv.push_back(s.data());
  args.argv.push_back(nullptr);
  args.argc = static_cast<int>(args.storage.size());

  // Kept to the very end of the process on purpose: deleting it from a
  // static destructor would run after Qt's own globals are gone.
  static QApplication* const app =
      std::make_unique<QApplication>(args.argc, args.argv.data()).release();
  (void)app;
  QApplication::setQuitOnLastWindowClosed(false);
  // Lets the desktop tie the windows to the installed entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("kovalo-agent"));
  qt::WatchScreens();
  qt::InstallQuitSources();
  qt::StartQueue();
}

void ShowMessageBox(const std::string& text, const std::optional<std::string>& title,
                    CodePage code_page) {
  qt::Drain();
  qt::PrimaryScreenMessageBox box;
  box.setIcon(QMessageBox::NoIcon);
  box.setText(qt::ToQt(text, code_page));
  box.setTextFormat(Qt::PlainText);
  if (title) box.setWindowTitle(qt::ToQt(*title, code_page));
  box.setStandardButtons(QMessageBox::Ok);
  const qt::KeyboardBackAfterBox keyboard;
  box.exec();
}

Answer AskMessageBox(const std::string& text, const std::string& title, bool cancel,
                     Answer preferred, CodePage code_page) {
  qt::Drain();
  qt::PrimaryScreenMessageBox box;
  box.setIcon(QMessageBox::Question);
  box.setText(qt::ToQt(text, code_page));
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(qt::ToQt(title, code_page));
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (cancel) buttons |= QMessageBox::Cancel;
  box.setStandardButtons(buttons);
  // Qt carries no translations here; these are the German system's words.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
  box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
  if (cancel) box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  const auto standard = [](Answer a) {
    return a == Answer::Yes  ? QMessageBox::Yes
           : a == Answer::No ? QMessageBox::No
                             : QMessageBox::Cancel;
  };
  const Answer on_close = cancel ? Answer::Cancel : Answer::No;
  box.setEscapeButton(standard(on_close));
  if (QAbstractButton* first = box.button(standard(preferred))) {
    box.setDefaultButton(qobject_cast<QPushButton*>(first));
  }
  const qt::KeyboardBackAfterBox keyboard;
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked == box.button(QMessageBox::Yes)) return Answer::Yes;
  if (clicked == box.button(QMessageBox::No)) return Answer::No;
  return on_close;
}

std::optional<std::string> LoadResourceText(int id) {
  // The string table, compiled in as resources are on other systems.
  if (id == 3002) return std::string(KOVALO_VERSION_TEXT);
  return std::nullopt;
}

std::string ProgramFolder() {
  return qt::FromQt(QCoreApplication::applicationDirPath(), CodePage::Local);
}

void RunEventLoop() {
  qt::Drain();
  QApplication::exec();
}

struct ModalLoop::Impl {
  QEventLoop loop;
  bool running = false;
  bool exit_asked = false;
};

ModalLoop::ModalLoop() : impl_(std::make_unique<Impl>()) {}
ModalLoop::~ModalLoop() {
  if (impl_->running) impl_->loop.exit();
}

void ModalLoop::Run() {
  qt::Drain();
  if (impl_->exit_asked) {
    impl_->exit_asked = false;
    return;
  }
  impl_->running = true;
  impl_->loop.exec();
  impl_->running = false;
  impl_->exit_asked = false;
}

void ModalLoop::Exit() {
  if (impl_->running) {
    impl_->loop.exit();
  } else {
    impl_->exit_asked = true;
  }
}

}  // namespace platform::gui
