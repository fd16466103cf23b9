// Check box: reports every click with the state it has after the click.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {
// Gives make_shared a public constructor to call.
struct MadeCheckBox : CheckBox {
  explicit MadeCheckBox(std::shared_ptr<Impl> impl) : CheckBox(std::move(impl)) {}
};
}  // namespace

std::shared_ptr<CheckBox> CheckBox::Create(Dialog& parent, Point pos, Size size,
                                           const CheckBoxSettings& settings) {
  // The lambda keeps its own copy of settings because it runs from the queue, possibly after
  // Create has returned.
  auto impl = win32::CreateControl(
      parent, win32::ControlKind::CheckBox, pos, size,
      [settings](Dialog::Impl& dialog, Control::Impl& control, int id) {
        // With the automatic style Windows flips the check before it sends BN_CLICKED, so the
        // dialog's WM_COMMAND handler reads the new state.
        const DWORD style = BS_AUTOCHECKBOX | (settings.tab_stop ? WS_TABSTOP : 0);
        HWND box =
            win32::MakeChild(dialog, control, id, L"BUTTON", win32::Wide(settings.caption), style);
        // BM_SETCHECK sends no BN_CLICKED, so a preselected box does not call on_selected. It
        // needs the local handle, as control.hwnd is set only after this lambda returns.
        if (box != nullptr && settings.selection) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        return box;
      });
  return std::make_shared<MadeCheckBox>(std::move(impl));
}

void CheckBox::OnSelected(std::function<void(bool selected)> cb) {
  // A later call replaces the earlier callback.
  win32::Post([impl = impl_, cb = std::move(cb)] { impl->on_selected = cb; });
}

bool CheckBox::GetData() const {
  win32::Drain();
  // Once the dialog's window is destroyed, Detach has cleared hwnd and the answer is false, even
  // if the box was checked.
  return impl_->hwnd != nullptr && SendMessageW(impl_->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

}  // namespace platform::gui
