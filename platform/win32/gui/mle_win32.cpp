// Multi-line edit. Texts come with CR LF line ends, which is also what the
// edit control wants; lone CR or LF are made into CR LF.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {

struct MadeMle : Mle {
  explicit MadeMle(std::shared_ptr<Impl> impl) : Mle(std::move(impl)) {}
};

std::wstring LinesOf(const std::string& text, CodePage code_page) {
  const std::wstring wide = win32::Wide(text, code_page);
  std::wstring lines;
  lines.reserve(wide.size() + wide.size() / 16);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c == L'\r') {
      lines += L"\r\n";
      if (i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      lines += L"\r\n";
    } else {
      lines += c;
    }
  }
  return lines;
}

void ApplyScroll(const Control::Impl& impl) {
  if (impl.hwnd == nullptr || impl.first_line <= 0) return;
  // Lines count as shown, wrapped ones included: find where the asked line
  // starts.
  const LRESULT start = SendMessageW(impl.hwnd, EM_LINEINDEX, impl.first_line - 1, 0);
  const LRESULT visual =
      start < 0 ? SendMessageW(impl.hwnd, EM_GETLINECOUNT, 0, 0) - 1
                : SendMessageW(impl.hwnd, EM_LINEFROMCHAR, static_cast<WPARAM>(start), 0);
  const LRESULT shown = SendMessageW(impl.hwnd, EM_GETFIRSTVISIBLELINE, 0, 0);
  SendMessageW(impl.hwnd, EM_LINESCROLL, 0, visual - shown);
}

}  // namespace

std::shared_ptr<Mle> Mle::Create(Dialog& parent, Point pos, Size size,
                                 const MleSettings& settings) {
  auto impl = win32::CreateControl(
      parent, win32::ControlKind::Mle, pos, size,
      [settings](Dialog::Impl& dialog, Control::Impl& control, int id) {
        control.background = settings.background;
        control.foreground = settings.foreground;
        if (settings.font) control.own_font_name = *settings.font;
        DWORD style = ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP;
        if (!settings.word_wrap) style |= ES_AUTOHSCROLL | WS_HSCROLL;
        if (settings.editable) {
          style |= ES_WANTRETURN;
        } else {
          style |= ES_READONLY;
        }
        HWND edit = win32::MakeChild(dialog, control, id, L"EDIT", L"", style, WS_EX_CLIENTEDGE);
        // No limit of its own: a log is shown whole, however long.
        if (edit != nullptr) SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        return edit;
      });
  return std::make_shared<MadeMle>(std::move(impl));
}

void Mle::SetData(const std::string& text, CodePage code_page) {
  win32::Post([impl = impl_, text, code_page] {
    if (impl->hwnd == nullptr) return;
    SetWindowTextW(impl->hwnd, LinesOf(text, code_page).c_str());
    ApplyScroll(*impl);
  });
}

void Mle::ScrollToLine(int line) {
  win32::Post([impl = impl_, line] {
    impl->first_line = std::max(1, line);
    ApplyScroll(*impl);
  });
}

}  // namespace platform::gui
