// Static text: the dialog's colour shows through (see WM_CTLCOLORSTATIC), and
// presses go through to the dialog, since a static control without SS_NOTIFY
// is transparent to the mouse.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {
struct MadeStatic : Static {
  explicit MadeStatic(std::shared_ptr<Impl> impl) : Static(std::move(impl)) {}
};

DWORD StyleOf(const StaticSettings& s) {
  // An "&" in a caption is shown as it is, unless it marks an access key.
  DWORD style = s.mnemonic ? 0 : SS_NOPREFIX;
  if ((s.options & align::kRight) != 0) {
    style |= SS_RIGHT;
  } else if ((s.options & align::kCentre) != 0) {
    style |= SS_CENTER;
  } else {
    style |= SS_LEFT;
  }
  if ((s.options & align::kVCentre) != 0) style |= SS_CENTERIMAGE;
  if (s.clip_siblings) style |= WS_CLIPSIBLINGS;
  return style;
}
}  // namespace

std::shared_ptr<Static> Static::Create(Dialog& parent, Point pos, Size size,
                                       const StaticSettings& settings) {
  auto impl = win32::CreateControl(
      parent, win32::ControlKind::Static, pos, size,
      [settings](Dialog::Impl& dialog, Control::Impl& control, int id) {
        if (settings.font) control.own_font_name = *settings.font;
        return win32::MakeChild(dialog, control, id, L"STATIC",
                                win32::Wide(settings.caption, settings.code_page),
                                StyleOf(settings));
      });
  return std::make_shared<MadeStatic>(std::move(impl));
}

void Static::SetText(const std::string& text, CodePage code_page) {
  win32::Post([impl = impl_, text, code_page] {
    if (impl->hwnd != nullptr) SetWindowTextW(impl->hwnd, win32::Wide(text, code_page).c_str());
  });
}

}  // namespace platform::gui
