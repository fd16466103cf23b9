// Single-line entry field.
#include <QLabel>
#include <QLineEdit>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {
// QLineEdit cuts a text longer than its limit; the settings window must show
// and write back a stored value whole, however long.
constexpr const char* kTypingLimit = "kovalo_typing_limit";

struct MadeSle : Sle {
  explicit MadeSle(std::shared_ptr<Impl> impl) : Sle(std::move(impl)) {}
};
}  // namespace

std::shared_ptr<Sle> Sle::Create(Dialog& parent, Point pos, Size size,
                                 const SleSettings& settings) {
  auto impl = qt::CreateControl(
      parent, pos, size,
      [settings](qt::DialogWindow& window, const std::shared_ptr<Control::Impl>&) -> QWidget* {
        auto* edit = qt::AdoptChild(std::make_unique<QLineEdit>(), &window);
        edit->setMaxLength(std::max(1, settings.max_length));
        edit->setProperty(kTypingLimit, std::max(1, settings.max_length));
        edit->setFocusPolicy(settings.tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
        if (settings.background) qt::SetColour(*edit, QPalette::Base, *settings.background);
        if (settings.conceal) edit->setEchoMode(QLineEdit::Password);
        // The label's text becomes the field's accessible name, and its
        // access key leads here.
        if (settings.label) {
          if (auto* label = qobject_cast<QLabel*>(settings.label->impl().widget.data())) {
            label->setBuddy(edit);
          }
        }
        return edit;
      });
  return std::make_shared<MadeSle>(std::move(impl));
}

void Sle::SetData(const std::string& text, CodePage code_page) {
  qt::Post([impl = impl_, text, code_page] {
    auto* edit = qobject_cast<QLineEdit*>(impl->widget.data());
    // With no line edit behind the control the text is dropped.
    if (edit == nullptr) return;
    const QString shown = qt::ToQt(text, code_page);
    // The maximum has to be raised before setText, or the text would be cut. With a typing limit
    // of 8, a stored text of 12 characters sets the maximum to 12; a later text of 3 brings it
    // back to 8.
    edit->setMaxLength(std::max<int>(edit->property(kTypingLimit).toInt(), shown.size()));
    edit->setText(shown);
  });
}

// Draining first lets a SetData posted just before show in the result. An empty string means
// either an empty field or no widget, and the caller cannot tell which.
std::string Sle::GetData(CodePage code_page) const {
  qt::Drain();
  const auto* edit = qobject_cast<const QLineEdit*>(impl_->widget.data());
  if (edit == nullptr) return {};
  return qt::FromQt(edit->text(), code_page);
}

}  // namespace platform::gui
