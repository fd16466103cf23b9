// Push button. Its face and text take the desktop's button colours, which
// are also what the program asks for; a themed button paints no other.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {
struct MadePushButton : PushButton {
  explicit MadePushButton(std::shared_ptr<Impl> impl) : PushButton(std::move(impl)) {}
};
}  // namespace

std::shared_ptr<PushButton> PushButton::Create(Dialog& parent, Point pos, Size size,
                                               const PushButtonSettings& settings) {
  auto impl = win32::CreateControl(
      parent, win32::ControlKind::PushButton, pos, size,
      [settings](Dialog::Impl& dialog, Control::Impl& control, int id) {
        const DWORD style = (settings.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                            (settings.tab_stop ? WS_TABSTOP : 0);
        HWND button =
            win32::MakeChild(dialog, control, id, L"BUTTON", win32::Wide(settings.caption), style);
        if (button != nullptr && settings.default_button) dialog.default_button = button;
        return button;
      });
  return std::make_shared<MadePushButton>(std::move(impl));
}

void PushButton::OnActivate(std::function<void()> cb) {
  win32::Post([impl = impl_, cb = std::move(cb)] { impl->on_activate = cb; });
}

}  // namespace platform::gui
