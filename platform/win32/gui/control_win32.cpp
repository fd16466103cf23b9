// What all controls share: creation through the queue, placement in the
// lower-left convention, and geometry read back from the real window.
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui {

Control::Control(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Control::~Control() = default;

Rect Control::Bounds() const {
  win32::Drain();
  HWND hwnd = impl_->hwnd;
  HWND parent = hwnd != nullptr ? GetParent(hwnd) : nullptr;
  if (parent == nullptr) return impl_->program;
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  RECT client;
  GetClientRect(parent, &client);
  const std::shared_ptr<Dialog::Impl> dialog = impl_->dialog.lock();
  return win32::FromRect(r, client.bottom, dialog ? win32::ScaleOf(*dialog) : 1.0);
}

}  // namespace platform::gui

namespace platform::gui::win32 {

std::shared_ptr<Control::Impl> CreateControl(
    Dialog& parent, ControlKind kind, Point pos, Size size,
    std::function<HWND(Dialog::Impl& dialog, Control::Impl& control, int id)> build) {
  auto impl = std::make_shared<Control::Impl>();
  impl->kind = kind;
  impl->program = Rect{pos, size};
  std::shared_ptr<Dialog::Impl> dialog = parent.impl().shared_from_this();
  impl->dialog = dialog;
  Post([impl, dialog, build = std::move(build)] {
    if (dialog->hwnd == nullptr) return;  // destroyed before the control came
    const int id = dialog->next_control_id++;
    impl->hwnd = build(*dialog, *impl, id);
    if (impl->hwnd == nullptr) return;
    dialog->controls.push_back(impl);
    ApplyFont(*dialog, *impl);
  });
  return impl;
}

HWND MakeChild(Dialog::Impl& dialog, Control::Impl& control, int id, const wchar_t* window_class,
               const std::wstring& text, DWORD style, DWORD ex_style) {
  RECT client;
  GetClientRect(dialog.hwnd, &client);
  const RECT r = ToRect(control.program, client.bottom, ScaleOf(dialog));
  if (control.background) control.brush = Brush(CreateSolidBrush(ColourOf(*control.background)));
  if (!control.own_font_name.empty()) control.own_font = FontOf(control.own_font_name, dialog.hwnd);
  // New children go to the bottom of their siblings' order, which is also
  // the order Tab follows.
  return CreateWindowExW(ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                         r.left, r.top, r.right - r.left, r.bottom - r.top, dialog.hwnd,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace platform::gui::win32
