// Single-line entry field; its text is program text in ANSI.
#include <QLineEdit>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {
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
        edit->setFocusPolicy(settings.tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
        if (settings.background) qt::SetColour(*edit, QPalette::Base, *settings.background);
        if (settings.conceal) edit->setEchoMode(QLineEdit::Password);
        return edit;
      });
  return std::make_shared<MadeSle>(std::move(impl));
}

void Sle::SetData(const std::string& ansi_text) {
  qt::Post([impl = impl_, text = ansi_text] {
    if (auto* edit = qobject_cast<QLineEdit*>(impl->widget.data())) edit->setText(qt::ToQt(text));
  });
}

std::string Sle::GetData() const {
  qt::Drain();
  const auto* edit = qobject_cast<const QLineEdit*>(impl_->widget.data());
  if (edit == nullptr) return {};
  return qt::FromQt(edit->text());
}

}  // namespace platform::gui
