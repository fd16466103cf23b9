// Single-line entry field.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {
// Keeps a single-line EDIT control behind the field. Create hands CreateControl a step that makes
// the window, SetData posts its change with copies of the arguments, and GetData drains the queue
// before reading, so it sees changes still waiting there.
struct MadeSle : Sle {
  explicit MadeSle(std::shared_ptr<Impl> impl) : Sle(std::move(impl)) {}
};
}  // namespace

std::shared_ptr<Sle> Sle::Create(Dialog& parent, Point pos, Size size,
                                 const SleSettings& settings) {
  auto impl = win32::CreateControl(
      parent, win32::ControlKind::Sle, pos, size,
      [settings](Dialog::Impl& dialog, Control::Impl& control, int id) {
        control.background = settings.background;
        control.typing_limit = std::max(1, settings.max_length);
        DWORD style = ES_AUTOHSCROLL | (settings.tab_stop ? WS_TABSTOP : 0);
        if (settings.conceal) style |= ES_PASSWORD;
        HWND edit = win32::MakeChild(dialog, control, id, L"EDIT", L"", style, WS_EX_CLIENTEDGE);
        if (edit != nullptr) SendMessageW(edit, EM_SETLIMITTEXT, control.typing_limit, 0);
        // Screen readers name an edit by the text line right before it in
        // the window's order, and a label's access key moves to the tab stop
        // after it.
        HWND label = settings.label ? settings.label->impl().hwnd : nullptr;
        if (edit != nullptr && label != nullptr) {
          SetWindowPos(edit, label, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return edit;
      });
  return std::make_shared<MadeSle>(std::move(impl));
}

void Sle::SetData(const std::string& text, CodePage code_page) {
  win32::Post([impl = impl_, text, code_page] {
    if (impl->hwnd == nullptr) return;
    // The limit is for typing: a longer stored value is shown and kept whole,
    // and the user may then edit within its length.
    const std::wstring wide = win32::Wide(text, code_page);
    // With a typing limit of 8, a text of 12 raises the limit to 12, and a later text of 3 brings
    // it back to 8.
    const auto limit = std::max<std::size_t>(impl->typing_limit, wide.size());
    SendMessageW(impl->hwnd, EM_SETLIMITTEXT, limit, 0);
    SetWindowTextW(impl->hwnd, wide.c_str());
  });
}

std::string Sle::GetData(CodePage code_page) const {
  win32::Drain();
  if (impl_->hwnd == nullptr) return {};
  return win32::Narrow(win32::WindowText(impl_->hwnd), code_page);
}

}  // namespace platform::gui
