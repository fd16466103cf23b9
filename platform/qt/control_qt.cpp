// What all controls share: creation through the queue, placement in the
// lower-left convention, and geometry read back from the real widget.
#include "platform/qt/gui_internal.h"

namespace platform::gui {

Control::Control(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Control::~Control() = default;

Rect Control::Bounds() const {
  qt::Drain();
  const QWidget* w = impl_->widget.data();
  const QWidget* parent = w != nullptr ? w->parentWidget() : nullptr;
  if (parent == nullptr) return impl_->program;
  return qt::FromQtRect(w->geometry(), parent->height());
}

}  // namespace platform::gui

namespace platform::gui::qt {

std::shared_ptr<Control::Impl> CreateControl(
    Dialog& parent, Point pos, Size size,
    std::function<QWidget*(DialogWindow& window, const std::shared_ptr<Control::Impl>& control)>
        build) {
  auto impl = std::make_shared<Control::Impl>();
  impl->program = Rect{pos, size};
  std::shared_ptr<Dialog::Impl> dialog = parent.impl().shared_from_this();
  impl->dialog = dialog;
  Post([impl, dialog, build = std::move(build)] {
    DialogWindow* window = WindowOf(dialog);
    if (window == nullptr) return;  // destroyed before the control came
    impl->widget = build(*window, impl);
    if (impl->widget.isNull()) return;
    window->AddControl(impl);
    impl->widget->show();
  });
  return impl;
}

}  // namespace platform::gui::qt
