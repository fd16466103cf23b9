// Program texts, palette indexes, compound font names, the program icon and
// the lower-left geometry convention, turned into Qt's terms.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <charconv>
#include <cmath>

#include "platform/qt/gui_internal.h"
#include "platform/qt/program_icon_data.h"

namespace platform::gui::qt {

QString ToQt(std::string_view text, CodePage cp) {
  return QString::fromStdString(platform::ToSystem(text, cp));
}

std::string FromQt(const QString& text, CodePage cp) {
  return platform::FromSystem(text.toStdString(), cp);
}

QColor ColourOf(int colour) {
  // Every index its own colour; the status colours 3, 4, 5 and 7 lie far
  // apart so the 12-pixel square reads at a glance. 7 is black, well away
  // from both greys.
  static constexpr std::array<QRgb, 16> kPalette = {
      0xFFFFFF,  // 0 white
      0x0000FF,  // 1 blue
      0xFF0000,  // 2 red
      0xFF00FF,  // 3 pink
      0x00FF00,  // 4 green
      0x00FFFF,  // 5 cyan
      0xFFFF00,  // 6 yellow
      0x000000,  // 7 neutral
      0x808080,  // 8 dark grey
      0x000080,  // 9 dark blue
      0x800000,  // 10 dark red
      0x800080,  // 11 dark pink
      0x008000,  // 12 dark green
      0x008080,  // 13 dark cyan
      0x808000,  // 14 brown
      0xCCCCCC,  // 15 pale grey
  };
  if (colour >= 0 && colour < static_cast<int>(kPalette.size())) {
    return QColor::fromRgb(kPalette[static_cast<size_t>(colour)]);
  }
  const QPalette system = QApplication::palette();
  switch (colour) {
    case colour::kSysEntryBackground:
      return system.color(QPalette::Base);
    case colour::kSysButtonFace:
      return system.color(QPalette::Button);
    case colour::kSysButtonText:
      return system.color(QPalette::ButtonText);
    default:
      return system.color(QPalette::Window);
  }
}

bool FontOf(std::string_view compound_name, QFont& font) {
  const size_t dot = compound_name.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  int points = 0;
  const char* first = compound_name.data();
  const auto [end, ec] = std::from_chars(first, first + dot, points);
  if (ec != std::errc() || end != first + dot || points <= 0) return false;
  const QString face = ToQt(compound_name.substr(dot + 1));
  font = QFont(face, points);
  // The faces the program names are usually not installed: let fontconfig
  // pick a stand-in of the right kind, and keep Courier fixed-pitch.
  if (face.compare(QStringLiteral("Courier"), Qt::CaseInsensitive) == 0 ||
      face.startsWith(QStringLiteral("Courier "), Qt::CaseInsensitive)) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setFamilies({face, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  } else {
    font.setStyleHint(QFont::SansSerif);
  }
  return true;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const EmbeddedIcon& image : ProgramIconImages()) {
    QPixmap pixmap;
    if (pixmap.loadFromData(image.png, static_cast<uint>(image.size), "PNG"))
      icon.addPixmap(pixmap);
  }
  return icon;
}

namespace {
std::atomic<int> g_desktop_width{0};
std::atomic<int> g_desktop_height{0};
}  // namespace

void RecordDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect r = screen->geometry();
  g_desktop_width.store(r.width());
  g_desktop_height.store(r.height());
}

int DesktopHeight() {
  return g_desktop_height.load();
}

QRect ToQtRect(const Rect& r, int area_height) {
  const long x = std::lround(r.pos.x);
  const long top = std::lround(area_height - (r.pos.y + r.size.height));
  const long w = std::lround(r.size.width);
  const long h = std::lround(r.size.height);
  return {static_cast<int>(x), static_cast<int>(top), static_cast<int>(w), static_cast<int>(h)};
}

Rect FromQtRect(const QRect& r, int area_height) {
  return Rect{
      Point{static_cast<double>(r.x()), static_cast<double>(area_height - (r.y() + r.height()))},
      Size{static_cast<double>(r.width()), static_cast<double>(r.height())}};
}

void SetColour(QWidget& widget, QPalette::ColorRole role, int colour) {
  QPalette palette = widget.palette();
  palette.setColor(role, ColourOf(colour));
  widget.setPalette(palette);
}

}  // namespace platform::gui::qt

namespace platform::gui {

Size DesktopSize() {
  return Size{static_cast<double>(qt::g_desktop_width.load()),
              static_cast<double>(qt::g_desktop_height.load())};
}

}  // namespace platform::gui
