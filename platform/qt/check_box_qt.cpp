// Check box: reports every click with the state it has after the click.
#include <QCheckBox>

#include "platform/qt/gui_internal.h"

namespace platform::gui {

namespace {
// Builds a check box as a child of the dialog's window and passes its clicks to the program.
// Creation and callback changes go through the operation queue, so the widget and on_selected are
// touched in queue order. Reading the state drains that queue first and then asks the widget
// itself.
struct MadeCheckBox : CheckBox {
  explicit MadeCheckBox(std::shared_ptr<Impl> impl) : CheckBox(std::move(impl)) {}
};
}  // namespace

std::shared_ptr<CheckBox> CheckBox::Create(Dialog& parent, Point pos, Size size,
                                           const CheckBoxSettings& settings) {
  auto impl =
      qt::CreateControl(parent, pos, size,
                        [settings](qt::DialogWindow& window,
                                   const std::shared_ptr<Control::Impl>& control) -> QWidget* {
                          auto* box = qt::AdoptChild(std::make_unique<QCheckBox>(), &window);
                          box->setText(qt::ToQt(settings.caption));
                          box->setChecked(settings.selection);
                          box->setFocusPolicy(settings.tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
                          // clicked comes from the user's clicks but not from setChecked, so the
                          // initial selection is never reported as one. The weak pointer keeps the
                          // widget's connection from prolonging the control state's life.
                          QObject::connect(box, &QCheckBox::clicked, box,
                                           [weak = std::weak_ptr(control)](bool checked) {
                                             const auto alive = weak.lock();
                                             // Called through a copy, so a callback that leads to
                                             // on_selected being replaced does not destroy the
                                             // function still running.
                                             const auto cb = alive ? alive->on_selected : nullptr;
                                             if (cb) cb(checked);
                                           });
                          return box;
                        });
  return std::make_shared<MadeCheckBox>(std::move(impl));
}

void CheckBox::OnSelected(std::function<void(bool selected)> cb) {
  qt::Post([impl = impl_, cb = std::move(cb)] { impl->on_selected = cb; });
}

bool CheckBox::GetData() const {
  qt::Drain();
  const auto* box = qobject_cast<const QCheckBox*>(impl_->widget.data());
  // False also when the widget was never built or is already gone.
  return box != nullptr && box->isChecked();
}

}  // namespace platform::gui
