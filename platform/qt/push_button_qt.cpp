// Push button with optional face and text colours.
#include <QPushButton>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {
// Gives std::make_shared a public constructor to call.
struct MadePushButton : PushButton {
  explicit MadePushButton(std::shared_ptr<Impl> impl) : PushButton(std::move(impl)) {}
};
}  // namespace

// Returns without waiting for the widget: the builder runs from the queue, so it holds its own
// copy of the settings.
std::shared_ptr<PushButton> PushButton::Create(Dialog& parent, Point pos, Size size,
                                               const PushButtonSettings& settings) {
  auto impl = qt::CreateControl(
      parent, pos, size,
      [settings](qt::DialogWindow& window,
                 const std::shared_ptr<Control::Impl>& control) -> QWidget* {
        auto* button = qt::AdoptChild(std::make_unique<QPushButton>(), &window);
        button->setText(qt::ToQt(settings.caption));
        // Enter presses the focused button, as Space does.
        button->setAutoDefault(true);
        // DialogWindow::keyPressEvent clicks the first enabled, visible default button among the
        // window's direct children when Enter is left unhandled.
        button->setDefault(settings.default_button);
        if (!settings.accessible_name.empty()) {
          button->setAccessibleName(qt::ToQt(settings.accessible_name, CodePage::Local));
        }
        button->setFocusPolicy(settings.tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
        if (settings.background) qt::SetColour(*button, QPalette::Button, *settings.background);
        if (settings.foreground) qt::SetColour(*button, QPalette::ButtonText, *settings.foreground);
        // The weak pointer keeps the connection from prolonging the life of the control's state.
        // The callback is copied before the call, so on_activate may be replaced while it runs.
        QObject::connect(button, &QPushButton::clicked, button, [weak = std::weak_ptr(control)] {
          const auto alive = weak.lock();
          const auto cb = alive ? alive->on_activate : nullptr;
          if (cb) cb();
        });
        return button;
      });
  return std::make_shared<MadePushButton>(std::move(impl));
}

// Replaces any earlier callback; an empty one makes clicks do nothing.
void PushButton::OnActivate(std::function<void()> cb) {
  qt::Post([impl = impl_, cb = std::move(cb)] { impl->on_activate = cb; });
}

}  // namespace platform::gui
