// Program texts, palette indexes, compound font names, the program icon and
// the lower-left geometry convention, turned into Qt's terms.
#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include <optional>

#include "platform/gui/common/font_name.h"
#include "platform/gui/common/lower_left.h"
#include "platform/gui/common/palette.h"
#include "platform/qt/gui_internal.h"
#include "platform/qt/program_icon_data.h"

namespace platform::gui::qt {

// QString::fromStdString reads its bytes as UTF-8, so the code page conversion has to run first.
QString ToQt(std::string_view text, CodePage cp) {
  return QString::fromStdString(platform::ToSystem(text, cp));
}

std::string FromQt(const QString& text, CodePage cp) {
  return platform::FromSystem(text.toStdString(), cp);
}

// An index with a fixed RGB value is answered from the program's own palette; the rest are read
// from the application palette at the time of the call, so a colour already handed out does not
// follow a later change of theme.
QColor ColourOf(int colour) {
  if (const std::optional<common::Rgb> rgb = common::PaletteColour(colour)) {
    return QColor(rgb->red, rgb->green, rgb->blue);
  }
  const QPalette system = QApplication::palette();
  switch (common::SystemColourOf(colour)) {
    case common::SystemColour::EntryBackground:
      return system.color(QPalette::Base);
    case common::SystemColour::ButtonFace:
      return system.color(QPalette::Button);
    case common::SystemColour::ButtonText:
      return system.color(QPalette::ButtonText);
    case common::SystemColour::Window:
      break;
  }
  return system.color(QPalette::Window);
}

// On false `font` is left untouched, so the caller must not apply it; Static::Create then keeps
// the label's default font.
bool FontOf(std::string_view compound_name, QFont& font) {
  const std::optional<common::FontName> name = common::ParseFontName(compound_name);
  if (!name) return false;
  const QString face = ToQt(name->face);
  font = QFont(face, name->points);
  // The faces the program names are usually not installed: let fontconfig
  // pick a stand-in of the right kind, and keep Courier fixed-pitch.
  if (name->fixed_pitch) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // setFamilies replaces the family given to the constructor, so `face` has to be repeated here,
    // and first, to stay preferred.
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
    // An image that fails to decode is skipped; if none decodes, the icon returned is null.
    if (pixmap.loadFromData(image.png, static_cast<uint>(image.size), "PNG"))
      icon.addPixmap(pixmap);
  }
  return icon;
}

// `area_height` is needed because y changes direction; FromQtRect must be given the same height to
// get the same rectangle back.
QRect ToQtRect(const Rect& r, int area_height) {
  const common::PixelRect p = common::ToTopDown(r, area_height);
  return {p.x, p.y, p.width, p.height};
}

Rect FromQtRect(const QRect& r, int area_height) {
  return common::FromTopDown({r.x(), r.y(), r.width(), r.height()}, area_height);
}

// Starts from the widget's present palette so that its other roles survive, and sets the role for
// the active, inactive and disabled states alike.
void SetColour(QWidget& widget, QPalette::ColorRole role, int colour) {
  QPalette palette = widget.palette();
  palette.setColor(role, ColourOf(colour));
  widget.setPalette(palette);
}

}  // namespace platform::gui::qt
