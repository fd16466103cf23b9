// Dialog proxies: every operation is queued (platform/gui/common); the proxy
// answers Exists/IsVisible from what was last asked.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

namespace {

void Unblock(Dialog::Impl& impl) {
  for (HWND blocked : impl.blocked) {
    if (IsWindow(blocked)) EnableWindow(blocked, TRUE);
  }
  impl.blocked.clear();
}

// Application-modal: every other window of the program stops taking input
// until the window is modeless again.
void Block(Dialog::Impl& impl) {
  for (const auto& other : win32::LivingDialogs()) {
    if (other.get() == &impl || !IsWindowEnabled(other->hwnd)) continue;
    EnableWindow(other->hwnd, FALSE);
    impl.blocked.push_back(other->hwnd);
  }
}

HWND ToolTipOf(Dialog::Impl& impl) {
  if (impl.tooltip != nullptr) return impl.tooltip;
  // Owned by the dialog, so it goes with it.
  impl.tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, impl.hwnd, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (impl.tooltip == nullptr) return nullptr;
  // Several lines, each kept whole.
  SendMessageW(impl.tooltip, TTM_SETMAXTIPWIDTH, 0, 600);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = impl.hwnd;
  tool.uId = reinterpret_cast<UINT_PTR>(impl.hwnd);
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(impl.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  return impl.tooltip;
}

// A window's accessible name is its text, which a window without a title
// bar shows nowhere; the system's own handling of the new text tells screen
// readers that the name changed (EVENT_OBJECT_NAMECHANGE).
void NameForScreenReaders(HWND hwnd, const std::string& ansi_text) {
  const std::string name = ansi_text.substr(0, ansi_text.find('\n'));
  const std::wstring wide = win32::Wide(name);
  if (win32::WindowText(hwnd) != wide) SetWindowTextW(hwnd, wide.c_str());
}

}  // namespace

Dialog::Impl::~Impl() {
  // Reached on the GUI thread (the last reference is held by the queued
  // destroy operation) or at the end of the process, when the window is
  // left to go with it.
  if (hwnd == nullptr || win32::Exiting() || !win32::OnGuiThread()) return;
  DestroyWindow();
}

void Dialog::Impl::DestroyWindow() {
  destroyed = true;
  if (hwnd == nullptr) return;
  // The windows a modal one blocked take input again first, so that the
  // system hands the activation back to one of them.
  Unblock(*this);
  ::DestroyWindow(hwnd);
}

Dialog::Dialog(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Dialog::~Dialog() {
  if (win32::Exiting() || !impl_->exists.load()) return;
  impl_->exists.store(false);
  impl_->visible.store(false);
  win32::Post([impl = impl_] { impl->DestroyWindow(); });
}

std::shared_ptr<Dialog> Dialog::Create(const Dialog* owner, Point pos, Size size,
                                       const DialogSettings& settings) {
  auto impl = std::make_shared<Impl>();
  impl->exists.store(true);
  impl->outer = Rect{pos, size};
  std::shared_ptr<Impl> owner_impl = owner != nullptr ? owner->impl_ : nullptr;
  win32::Post(
      [impl, owner_impl, settings] { win32::CreateDialogWindow(impl, owner_impl, settings); });
  return std::shared_ptr<Dialog>(new Dialog(std::move(impl)));
}

void Dialog::Show() {
  if (!impl_->exists.load()) return;
  impl_->visible.store(true);
  win32::Post([impl = impl_] {
    if (impl->hwnd == nullptr) return;
    if (impl->activate_on_show && !IsWindowVisible(impl->hwnd)) {
      HWND focus = GetFocus();
      if (focus != nullptr && GetAncestor(focus, GA_ROOT) != impl->hwnd) impl->focus_before = focus;
    }
    ShowWindow(impl->hwnd, impl->activate_on_show ? SW_SHOW : SW_SHOWNOACTIVATE);
    UpdateWindow(impl->hwnd);
  });
}

void Dialog::Hide() {
  impl_->visible.store(false);
  win32::Post([impl = impl_] {
    if (impl->hwnd != nullptr) ShowWindow(impl->hwnd, SW_HIDE);
  });
}

void Dialog::Destroy() {
  impl_->exists.store(false);
  impl_->visible.store(false);
  win32::Post([impl = impl_] { impl->DestroyWindow(); });
}

void Dialog::SetModal(bool modal) {
  win32::Post([impl = impl_, modal] {
    if (impl->hwnd == nullptr) return;
    if (modal) {
      Block(*impl);
    } else {
      Unblock(*impl);
    }
  });
}

void Dialog::SetBackground(int colour) {
  win32::Post([impl = impl_, colour] {
    if (impl->hwnd == nullptr) return;
    impl->background_code = colour;
    impl->background = win32::ColourOf(colour);
    impl->background_brush = win32::Brush(CreateSolidBrush(impl->background));
    RedrawWindow(impl->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  });
}

void Dialog::SetMark(Mark mark, int colour) {
  win32::Post([impl = impl_, mark, colour] {
    if (impl->hwnd == nullptr) return;
    impl->mark = mark;
    impl->mark_colour = win32::ColourOf(colour);
    RedrawWindow(impl->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  });
}

void Dialog::SetToolTip(const std::string& ansi_text) {
  win32::Post([impl = impl_, ansi_text] {
    if (impl->hwnd == nullptr) return;
    if ((GetWindowLongW(impl->hwnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) {
      NameForScreenReaders(impl->hwnd, ansi_text);
    }
    HWND tooltip = ToolTipOf(*impl);
    if (tooltip == nullptr) return;
    // The tooltip breaks lines at CR LF only.
    std::string text;
    for (char c : ansi_text) {
      if (c == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
      text += c;
    }
    std::wstring wide = win32::Wide(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = impl->hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(impl->hwnd);
    tool.lpszText = wide.data();
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  });
}

void Dialog::SetFont(const std::string& compound_name) {
  win32::Post([impl = impl_, compound_name] {
    if (impl->hwnd == nullptr) return;
    win32::Font font = win32::FontOf(compound_name, impl->hwnd);
    if (!font) return;
    impl->font = std::move(font);
    impl->font_name = compound_name;
    for (const auto& control : impl->controls) {
      if (!control->own_font && control->hwnd != nullptr) win32::ApplyFont(*impl, *control);
    }
  });
}

bool Dialog::Exists() const {
  return impl_->exists.load();
}
bool Dialog::IsVisible() const {
  return impl_->visible.load();
}

void Dialog::OnClose(std::function<void()> cb) {
  win32::Post([impl = impl_, cb = std::move(cb)] { impl->on_close = cb; });
}

void Dialog::OnQuit(std::function<void()> cb) {
  win32::Post([impl = impl_, cb = std::move(cb)] { impl->on_quit = cb; });
}

void Dialog::OnMouseDown(std::function<void()> cb) {
  win32::Post([impl = impl_, cb = std::move(cb)] { impl->on_mouse_down = cb; });
}

Rect Dialog::Bounds() const {
  win32::Drain();
  if (impl_->hwnd == nullptr) return {};
  RECT r;
  GetWindowRect(impl_->hwnd, &r);
  return win32::FromScreenRect(r, win32::ScaleOf(*impl_));
}

}  // namespace platform::gui
