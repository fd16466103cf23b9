// The top-level window behind a Dialog and its window procedure. Its client
// area is the drawing area: filled with the dialog's colour, and the place
// of the controls, which keep their program geometry and are placed again
// whenever the client area changes height, since their y counts from its
// bottom edge.
#include <algorithm>
#include <cmath>

#include "platform/gui/common/palette.h"
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui::win32 {

namespace {

constexpr wchar_t kDialogClass[] = L"KovaloDialog";
constexpr int kProgramIcon = 4001;

bool IsEdit(const Control::Impl* c) {
  return c != nullptr && (c->kind == ControlKind::Sle || c->kind == ControlKind::Mle);
}

// The colour of text on a background. The palette's colours are the
// program's own and keep the black text they always had; on a system colour
// the text takes the colour the desktop's scheme pairs with it, which a
// high-contrast scheme keeps apart from it (white on black, say).
COLORREF TextColourOn(int background) {
  if (common::PaletteColour(background)) return RGB(0, 0, 0);
  switch (common::SystemColourOf(background)) {
    case common::SystemColour::EntryBackground:
      return GetSysColor(COLOR_WINDOWTEXT);
    case common::SystemColour::ButtonText:
      return GetSysColor(COLOR_BTNFACE);
    case common::SystemColour::ButtonFace:
    case common::SystemColour::Window:
      break;
  }
  return GetSysColor(COLOR_BTNTEXT);
}

// Colours of an entry field: its own, or the desktop's for entry fields.
LRESULT EditColours(Control::Impl& c, HDC dc, bool read_only) {
  if (c.background) {
    SetTextColor(dc, c.foreground ? ColourOf(*c.foreground) : TextColourOn(*c.background));
    SetBkColor(dc, ColourOf(*c.background));
    return reinterpret_cast<LRESULT>(c.brush.get());
  }
  const int system = read_only ? COLOR_3DFACE : COLOR_WINDOW;
  SetTextColor(dc, c.foreground ? ColourOf(*c.foreground)
                                : GetSysColor(read_only ? COLOR_BTNTEXT : COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(system));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(system));
}

// The desktop's colours changed (a high-contrast scheme switched on, say):
// the brushes made from system colours are made again, and every text is
// drawn again in the new colours.
void FollowSystemColours(Dialog::Impl& d) {
  d.background = ColourOf(d.background_code);
  d.background_brush = Brush(CreateSolidBrush(d.background));
  for (const auto& control : d.controls) {
    if (control->background) {
      control->brush = Brush(CreateSolidBrush(ColourOf(*control->background)));
    }
    // Common controls (the tooltip among them) hear of it only from their parent.
    if (control->hwnd != nullptr) SendMessageW(control->hwnd, WM_SYSCOLORCHANGE, 0, 0);
  }
  if (d.tooltip != nullptr) SendMessageW(d.tooltip, WM_SYSCOLORCHANGE, 0, 0);
  RedrawWindow(d.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void RecreateFonts(Dialog::Impl& d) {
  d.font = d.font_name.empty() ? DefaultFont(d.hwnd) : FontOf(d.font_name, d.hwnd);
  for (const auto& control : d.controls) {
    if (!control->own_font_name.empty()) {
      control->own_font = FontOf(control->own_font_name, d.hwnd);
    }
    if (control->hwnd != nullptr) ApplyFont(d, *control);
  }
}

void FocusFirst(Dialog::Impl& d) {
  HWND target = d.last_focus;
  if (target == nullptr || !IsWindow(target) || !IsWindowEnabled(target)) {
    target = GetNextDlgTabItem(d.hwnd, nullptr, FALSE);
  }
  if (target != nullptr && IsChild(d.hwnd, target)) SetFocus(target);
}

// The mark over the drawing area's colour (see Mark), at the window's scale.
void PaintMark(const Dialog::Impl& d, HDC dc) {
  if (d.mark == Mark::None) return;
  RECT client;
  GetClientRect(d.hwnd, &client);
  const int w = client.right;
  const int h = client.bottom;
  const int third = std::max(1, (std::min(w, h) + 1) / 3);
  const int px = std::max(1, static_cast<int>(std::lround(ScaleOf(d))));
  Brush brush(CreateSolidBrush(d.mark_colour));
  const auto fill = [&](int left, int top, int right, int bottom) {
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush.get());
  };
  switch (d.mark) {
    case Mark::Frame:
      fill(0, 0, w, px);
      fill(0, h - px, w, h);
      fill(0, 0, px, h);
      fill(w - px, 0, w, h);
      break;
    case Mark::Notch:
      fill(0, h - third, third, h);
      break;
    case Mark::Dash: {
      const int thick = std::max(2, h / 6);
      fill(third / 2, (h - thick) / 2, w - third / 2, (h - thick) / 2 + thick);
      break;
    }
    case Mark::None:
      break;
  }
}

void Detach(Dialog::Impl& d) {
  for (HWND blocked : d.blocked) {
    if (IsWindow(blocked)) EnableWindow(blocked, TRUE);
  }
  d.blocked.clear();
  for (const auto& control : d.controls) control->hwnd = nullptr;
  d.controls.clear();
  d.hwnd = nullptr;
  d.tooltip = nullptr;
  d.destroyed = true;
}

LRESULT CALLBACK DialogProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* d = static_cast<Dialog::Impl*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
    d->hwnd = hwnd;
  }
  auto* d = reinterpret_cast<Dialog::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (d == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == TaskbarCreatedMessage()) {
    // A restarted shell's new task bar lies above the square.
    KeepOnTop();
    return 0;
  }

  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, d->background_brush.get());
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      PaintMark(*d, dc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // Read-only fields come here too; text lines and check boxes let the
      // drawing area's colour show through.
      const auto dc = reinterpret_cast<HDC>(wparam);
      Control::Impl* c = ControlOf(*d, reinterpret_cast<HWND>(lparam));
      if (IsEdit(c)) return EditColours(*c, dc, true);
      SetBkMode(dc, TRANSPARENT);
      SetBkColor(dc, d->background);
      SetTextColor(dc, c != nullptr && c->foreground ? ColourOf(*c->foreground)
                                                     : TextColourOn(d->background_code));
      return reinterpret_cast<LRESULT>(d->background_brush.get());
    }
    case WM_CTLCOLOREDIT: {
      Control::Impl* c = ControlOf(*d, reinterpret_cast<HWND>(lparam));
      if (c != nullptr) return EditColours(*c, reinterpret_cast<HDC>(wparam), false);
      break;
    }
    case WM_CTLCOLORBTN:
      // Around a push button's face.
      return reinterpret_cast<LRESULT>(d->background_brush.get());
    case DM_GETDEFID: {
      // Asked by the keyboard handling of the message loop for Enter: the
      // focused button, else the window's default button.
      HWND focus = GetFocus();
      const Control::Impl* focused = ControlOf(*d, focus);
      HWND target = focused != nullptr && focused->kind == ControlKind::PushButton
                        ? focus
                        : d->default_button;
      if (target == nullptr || !IsWindow(target)) return 0;
      return MAKELRESULT(GetDlgCtrlID(target), DC_HASDEFID);
    }
    case WM_NEXTDLGCTL: {
      // What the message loop's keyboard handling sends for a text line's
      // access key (focus on the line, then on to the field after it) and
      // what a dialog box's own procedure would do with it.
      HWND target = LOWORD(lparam) != 0
                        ? reinterpret_cast<HWND>(wparam)
                        : GetNextDlgTabItem(hwnd, GetFocus(), wparam != 0 ? TRUE : FALSE);
      if (target == nullptr || !IsChild(hwnd, target)) return 0;
      if ((SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        SendMessageW(target, EM_SETSEL, 0, -1);
      }
      SetFocus(target);
      return 0;
    }
    case WM_COMMAND: {
      const auto child = reinterpret_cast<HWND>(lparam);
      if (child == nullptr && LOWORD(wparam) == IDCANCEL &&
          (GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        // Escape, as in a dialog box: a close request.
        const auto cb = d->on_close;
        if (cb) cb();
        return 0;
      }
      if (child == nullptr || HIWORD(wparam) != BN_CLICKED) return 0;
      Control::Impl* c = ControlOf(*d, child);
      if (c == nullptr) return 0;
      if (c->kind == ControlKind::CheckBox) {
        const bool selected = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        const auto cb = c->on_selected;
        if (cb) cb(selected);
      } else if (c->kind == ControlKind::PushButton) {
        const auto cb = c->on_activate;
        if (cb) cb();
      }
      return 0;
    }
    case WM_CLOSE: {
      // A close request is only reported; the program decides what to do.
      const auto cb = d->on_close;
      if (cb) cb();
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      const auto cb = d->on_mouse_down;
      if (cb) cb();
      return 0;
    }
    case WM_ACTIVATE:
      // As a dialog box does: the control that had the focus gets it back.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd, focus)) d->last_focus = focus;
      } else {
        FocusFirst(*d);
      }
      return 0;
    case WM_SETFOCUS:
      FocusFirst(*d);
      return 0;
    case WM_SIZE:
      for (const auto& control : d->controls) PlaceControl(*d, *control);
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scaling, or its scaling changed: the
      // window takes the rectangle the system suggests for it there, and
      // its controls and texts grow or shrink with it.
      d->dpi = LOWORD(wparam);  // the same across and down on Windows
      RecreateFonts(*d);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // Also when the client area kept its height (no WM_SIZE then).
      for (const auto& control : d->controls) PlaceControl(*d, *control);
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      // The primary monitor's scaling may be what changed: the desktop in
      // program pixels with it.
      ScreensChanged();
      return 0;
    }
    case WM_SYSCOLORCHANGE:
      FollowSystemColours(*d);
      return 0;
    case WM_DISPLAYCHANGE:
      ScreensChanged();
      break;
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETWORKAREA) ScreensChanged();
      break;
    case WM_DESTROY:
      Detach(*d);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

void RegisterDialogClass() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = DialogProcedure;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  cls.lpszClassName = kDialogClass;
  RegisterClassExW(&cls);
}

Dialog::Impl* DialogOf(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  wchar_t name[32] = {};
  if (GetClassNameW(hwnd, name, 32) == 0 || std::wstring_view(name) != kDialogClass) return nullptr;
  return reinterpret_cast<Dialog::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

Control::Impl* ControlOf(const Dialog::Impl& dialog, HWND hwnd) {
  for (const auto& control : dialog.controls) {
    if (control->hwnd == hwnd && hwnd != nullptr) return control.get();
  }
  return nullptr;
}

void CreateDialogWindow(const std::shared_ptr<Dialog::Impl>& impl,
                        const std::shared_ptr<Dialog::Impl>& owner, const DialogSettings& s) {
  DWORD style = 0;
  if (s.title_bar) {
    style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (s.min_button) style |= WS_MINIMIZEBOX;
    if (s.border != 4) {
      style |= WS_THICKFRAME;
      if (s.max_button) style |= WS_MAXIMIZEBOX;
    }
  } else {
    style = WS_POPUP;
  }
  DWORD ex_style = s.task_list ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
  if (s.always_on_top) ex_style |= WS_EX_TOPMOST;

  impl->background = ColourOf(impl->background_code);
  impl->background_brush = Brush(CreateSolidBrush(impl->background));
  // Windows without a title bar (the square, the notification box) do not
  // take the focus from the user's window when they appear.
  impl->activate_on_show = s.title_bar;
  const RECT r = ToScreenRect(impl->outer, GeometryScale());
  HWND owner_hwnd = owner ? owner->hwnd : nullptr;
  CreateWindowExW(ex_style, kDialogClass, Wide(s.title).c_str(), style, r.left, r.top,
                  r.right - r.left, r.bottom - r.top, owner_hwnd, nullptr,
                  GetModuleHandleW(nullptr), impl.get());
  if (impl->hwnd == nullptr) return;
  impl->dpi = DpiOf(impl->hwnd);
  if (impl->dpi != static_cast<UINT>(std::lround(GeometryScale() * 96))) {
    // It landed on a monitor of another scaling than the primary one's.
    const RECT own = ToScreenRect(impl->outer, ScaleOf(*impl));
    SetWindowPos(impl->hwnd, nullptr, own.left, own.top, own.right - own.left, own.bottom - own.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  impl->font = DefaultFont(impl->hwnd);
  if (s.icon) SetProgramIcon(impl->hwnd);
  RegisterDialog(impl);
}

double ScaleOf(const Dialog::Impl& dialog) {
  const UINT dpi = dialog.dpi > 0 ? dialog.dpi : DpiOf(dialog.hwnd);
  return dpi / 96.0;
}

void PlaceControl(const Dialog::Impl& dialog, Control::Impl& control) {
  if (control.hwnd == nullptr || dialog.hwnd == nullptr) return;
  RECT client;
  GetClientRect(dialog.hwnd, &client);
  const RECT r = ToRect(control.program, client.bottom, ScaleOf(dialog));
  SetWindowPos(control.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ApplyFont(const Dialog::Impl& dialog, Control::Impl& control) {
  HFONT font = control.own_font ? control.own_font.get() : dialog.DrawingAreaFont();
  SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void SetProgramIcon(HWND hwnd) {
  HINSTANCE program = GetModuleHandleW(nullptr);
  const struct {
    WPARAM which;
    int width_metric;
    int height_metric;
  } kinds[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
  for (const auto& kind : kinds) {
    // Shared: the system keeps one copy and frees it with the program.
    HANDLE icon = LoadImageW(program, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                             GetSystemMetrics(kind.width_metric),
                             GetSystemMetrics(kind.height_metric), LR_SHARED);
    if (icon != nullptr) SendMessageW(hwnd, WM_SETICON, kind.which, reinterpret_cast<LPARAM>(icon));
  }
}

}  // namespace platform::gui::win32
