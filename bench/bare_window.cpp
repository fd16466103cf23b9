// The yardstick for the agent's idle footprint: a bare Qt program that shows
// nothing but a 12 x 12 square in the top right-hand corner, as the agent
// does, and waits for events. Built a second time with the platform's
// transfer (KOVALO_BARE_WINDOW_TRANSFER): given a URL, that one posts a
// small request to it every five seconds, so that the transfer's share of
// the agent's memory can be told from the agent's own.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#ifdef KOVALO_BARE_WINDOW_TRANSFER
#include <optional>
#include <string>

#include "platform/transfer.h"
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget square(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  square.setWindowTitle(QStringLiteral("bare_window"));
  square.setFixedSize(12, 12);
  QPalette palette = square.palette();
  palette.setColor(QPalette::Window, Qt::cyan);
  square.setPalette(palette);
  square.setAutoFillBackground(true);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    square.move(screen->geometry().right() - 11, screen->geometry().top());
  square.show();

#ifdef KOVALO_BARE_WINDOW_TRANSFER
  QTimer exchange;
  if (argc > 1) {
    const std::string url = argv[1];
    QObject::connect(&exchange, &QTimer::timeout, [url] {
      (void)platform::LoadFromURL(url, std::nullopt, std::nullopt, "POST", "anf=agdn&agent=1");
    });
    exchange.start(5000);
  }
#endif
  return QApplication::exec();
}
