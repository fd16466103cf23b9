// Static text: a label without a background of its own, so the dialog's
// colour shows through.
#include <QLabel>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {
struct MadeStatic : Static {
  explicit MadeStatic(std::shared_ptr<Impl> impl) : Static(std::move(impl)) {}
};

// Right is tested before centre, so it wins when both bits are set; neither means left. With
// kVCentre alone the result is AlignLeft with AlignVCenter, and 0 gives the top left.
Qt::Alignment AlignmentOf(int options) {
  Qt::Alignment a;
  if ((options & align::kRight) != 0) {
    a |= Qt::AlignRight;
  } else if ((options & align::kCentre) != 0) {
    a |= Qt::AlignHCenter;
  } else {
    a |= Qt::AlignLeft;
  }
  a |= (options & align::kVCentre) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
  return a;
}
}  // namespace

std::shared_ptr<Static> Static::Create(Dialog& parent, Point pos, Size size,
                                       const StaticSettings& settings) {
  auto impl = qt::CreateControl(
      parent, pos, size,
      [settings](qt::DialogWindow& window, const std::shared_ptr<Control::Impl>&) -> QWidget* {
        auto* label = qt::AdoptChild(std::make_unique<QLabel>(), &window);
        // Without this QLabel guesses the format, and a caption with tags in it could be shown as
        // rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(qt::ToQt(settings.caption, settings.code_page));
        label->setAlignment(AlignmentOf(settings.options));
        label->setAutoFillBackground(false);
        label->setFocusPolicy(Qt::NoFocus);
        // Clicks go through to the dialog, as on a drawing area.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font;
        // When no font is set, or FontOf returns false, the label keeps the font it inherits.
        if (settings.font && qt::FontOf(*settings.font, font)) label->setFont(font);
        return label;
      });
  return std::make_shared<MadeStatic>(std::move(impl));
}

void Static::SetText(const std::string& text, CodePage code_page) {
  // The step holds its own copy of the text and a share of the Impl, so neither depends on the
  // caller afterwards. The widget is looked up when the step runs; if there is none, nothing
  // happens.
  qt::Post([impl = impl_, text, code_page] {
    if (auto* label = qobject_cast<QLabel*>(impl->widget.data())) {
      label->setText(qt::ToQt(text, code_page));
    }
  });
}

}  // namespace platform::gui
