// Requests to end the application: SIGTERM and SIGINT (through a self-pipe,
// since a signal handler may do next to nothing), the end of the desktop
// session and an event loop ended from outside. Each goes to the quit
// callback of the newest living dialog that has one.
#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/qt/gui_internal.h"

namespace platform::gui::qt {
namespace {

// Written by the signal handler, so a plain int.
int g_signal_write_fd = -1;

class SignalPipe {
 public:
  SignalPipe() {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      read_fd_ = fds[0];
      write_fd_ = fds[1];
    }
  }
  ~SignalPipe() {
    if (g_signal_write_fd == write_fd_) g_signal_write_fd = -1;
    if (read_fd_ >= 0) ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  int read_fd() const { return read_fd_; }
  int write_fd() const { return write_fd_; }

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

// The platform's own quit (end of session and the like) would try to close
// every window first; the program decides that itself, so the request is
// handed on instead.
class QuitEventFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The Qt objects here belong to the application object (see Initialize).
struct QuitSources {
  SignalPipe pipe;
  std::vector<std::weak_ptr<Dialog::Impl>> dialogs;  // in creation order
  bool quitting_ourselves = false;
};

QuitSources& Sources() {
  static QuitSources sources;
  return sources;
}

extern "C" void OnQuitSignal(int) {
  const int saved_errno = errno;
  if (g_signal_write_fd >= 0) {
    const char byte = 'q';
    [[maybe_unused]] const ssize_t n = ::write(g_signal_write_fd, &byte, 1);
  }
  errno = saved_errno;
}

void InstallSignal(int sig) {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
}

// The application object takes `object` over.
template <class O>
O* AdoptObject(std::unique_ptr<O> object) {
  object->setParent(QCoreApplication::instance());
  return object.release();
}

bool QuitEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
  if (Sources().quitting_ourselves) return false;
  RequestQuit();
  return true;
}

}  // namespace

void InstallQuitSources() {
  QuitSources& s = Sources();
  if (s.pipe.read_fd() >= 0) {
    g_signal_write_fd = s.pipe.write_fd();
    QSocketNotifier* notifier =
        AdoptObject(std::make_unique<QSocketNotifier>(s.pipe.read_fd(), QSocketNotifier::Read));
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
      char buffer[64];
      [[maybe_unused]] const ssize_t n = ::read(Sources().pipe.read_fd(), buffer, sizeof buffer);
      RequestQuit();
    });
    InstallSignal(SIGTERM);
    InstallSignal(SIGINT);
  }
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  app->installEventFilter(AdoptObject(std::make_unique<QuitEventFilter>()));
  QObject::connect(app, &QGuiApplication::commitDataRequest,
                   [](QSessionManager&) { RequestQuit(); });
  QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
    if (!Sources().quitting_ourselves) RequestQuit();
    Sources().quitting_ourselves = false;
  });
}

void RegisterDialog(const std::shared_ptr<Dialog::Impl>& dialog) {
  auto& dialogs = Sources().dialogs;
  std::erase_if(dialogs, [](const auto& weak) { return weak.expired(); });
  dialogs.push_back(dialog);
}

std::vector<std::shared_ptr<Dialog::Impl>> LivingDialogs() {
  std::vector<std::shared_ptr<Dialog::Impl>> living;
  for (const auto& weak : Sources().dialogs) {
    std::shared_ptr<Dialog::Impl> dialog = weak.lock();
    if (dialog && dialog->window) living.push_back(std::move(dialog));
  }
  return living;
}

void RequestQuit() {
  Drain();
  QuitSources& s = Sources();
  for (auto it = s.dialogs.rbegin(); it != s.dialogs.rend(); ++it) {
    const std::shared_ptr<Dialog::Impl> dialog = it->lock();
    if (!dialog || dialog->destroyed || !dialog->on_quit) continue;
    const auto cb = dialog->on_quit;
    cb();
    return;
  }
  // exit() rather than quit(): quit() first asks every window to close.
  s.quitting_ourselves = true;
  QCoreApplication::exit(0);
}

}  // namespace platform::gui::qt
