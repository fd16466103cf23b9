// Program texts, palette indexes, compound font names and the lower-left
// geometry convention, turned into the Windows API's terms.
#include <cmath>
#include <vector>

#include "platform/gui/common/desktop_layout.h"
#include "platform/gui/common/font_name.h"
#include "platform/gui/common/lower_left.h"
#include "platform/gui/common/palette.h"
#include "platform/win32/gui/win32_gui.h"
#include "platform/win32/wide_text.h"

namespace platform::gui::win32 {

std::wstring Wide(std::string_view text, CodePage code_page) {
  return platform::win32::ToWide(text, code_page);
}

std::string Narrow(std::wstring_view text, CodePage code_page) {
  return platform::win32::FromWide(text, code_page);
}

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(0, got)));
  return text;
}

COLORREF ColourOf(int colour) {
  if (const std::optional<common::Rgb> rgb = common::PaletteColour(colour)) {
    return RGB(rgb->red, rgb->green, rgb->blue);
  }
  switch (common::SystemColourOf(colour)) {
    case common::SystemColour::EntryBackground:
      return GetSysColor(COLOR_WINDOW);
    case common::SystemColour::ButtonFace:
      return GetSysColor(COLOR_BTNFACE);
    case common::SystemColour::ButtonText:
      return GetSysColor(COLOR_BTNTEXT);
    case common::SystemColour::Window:
      break;
  }
  return GetSysColor(COLOR_3DFACE);
}

UINT DpiOf(HWND window) {
  // A dialog's own, which follows its monitor (WM_DPICHANGED), for it and
  // its controls.
  if (window != nullptr) {
    if (const Dialog::Impl* d = DialogOf(GetAncestor(window, GA_ROOT));
        d != nullptr && d->dpi > 0) {
      return d->dpi;
    }
  }
  // Windows 10 knows each window's resolution; older systems one for all.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const auto dpi_for_window = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpi_for_window != nullptr && window != nullptr) {
    const UINT dpi = dpi_for_window(window);
    if (dpi > 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

Font FontOf(std::string_view compound_name, HWND window) {
  const std::optional<common::FontName> name = common::ParseFontName(compound_name);
  if (!name) return {};
  const int height = -MulDiv(name->points, static_cast<int>(DpiOf(window)), 72);
  const DWORD pitch = name->fixed_pitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
  return Font(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitch,
                          Wide(name->face).c_str()));
}

Font DefaultFont(HWND window) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return Font(static_cast<HFONT>(nullptr));
  }
  LOGFONTW font = metrics.lfMessageFont;
  // The setting is in the system's resolution; the window may have another.
  HDC screen = GetDC(nullptr);
  const int system_dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (system_dpi > 0) {
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(DpiOf(window)), system_dpi);
  }
  return Font(CreateFontIndirectW(&font));
}

namespace {

struct Monitors {
  std::vector<common::PixelRect> screens;
  std::size_t primary = 0;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* found = reinterpret_cast<Monitors*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    if (info.dwFlags & MONITORINFOF_PRIMARY) found->primary = found->screens.size();
    const RECT& r = info.rcMonitor;
    found->screens.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
  }
  return TRUE;
}

Rect Scaled(const Rect& r, double s) {
  return Rect{{r.pos.x * s, r.pos.y * s}, {r.size.width * s, r.size.height * s}};
}

}  // namespace

common::DesktopLayout Desktop() {
  if (std::optional<common::DesktopLayout> given = ScreensOverride()) return *given;
  Monitors found;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&found));
  if (found.screens.empty()) {
    found.screens.push_back({0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  }
  return common::DesktopLayout(found.screens, found.primary);
}

RECT ToScreenRect(const Rect& r, double size_scale) {
  const double s = GeometryScale();
  // Placed from the lower-left corner, as the program counts.
  const Rect device{{r.pos.x * s, r.pos.y * s},
                    {r.size.width * size_scale, r.size.height * size_scale}};
  const common::PixelRect p = Desktop().ToSystem(device);
  return RECT{p.x, p.y, p.x + p.width, p.y + p.height};
}

Rect FromScreenRect(const RECT& r, double size_scale) {
  const double s = GeometryScale();
  const Rect device = Desktop().FromSystem({r.left, r.top, r.right - r.left, r.bottom - r.top});
  return Rect{{device.pos.x / s, device.pos.y / s},
              {device.size.width / size_scale, device.size.height / size_scale}};
}

double GeometryScale() {
  // The program's pixels are those of a 96-DPI screen; the manifest makes
  // the program see the real ones, so a screen at 150 % gets 1.5 of them
  // for each. The agent's windows live on the primary screen. The system's
  // resolution (GetDpiForSystem) is the primary screen's as it was when the
  // user signed in and stays so; the monitor's own is the one set now.
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto dpi_for_monitor = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");  // kept for the program's life
    return shcore == nullptr ? nullptr
                             : reinterpret_cast<DpiForMonitor>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  UINT dpi = 0;
  if (dpi_for_monitor != nullptr) {
    UINT dpi_y = 0;
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI: the scaling the user chose
    if (FAILED(dpi_for_monitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                               kEffectiveDpi, &dpi, &dpi_y))) {
      dpi = 0;
    }
  }
  if (dpi == 0) dpi = DpiOf(nullptr);
  return dpi / 96.0;
}

RECT ToRect(const Rect& r, int area_height, double s) {
  const Rect device{{r.pos.x * s, r.pos.y * s}, {r.size.width * s, r.size.height * s}};
  const common::PixelRect p = common::ToTopDown(device, area_height);
  return RECT{p.x, p.y, p.x + p.width, p.y + p.height};
}

Rect FromRect(const RECT& r, int area_height, double s) {
  const Rect device =
      common::FromTopDown({r.left, r.top, r.right - r.left, r.bottom - r.top}, area_height);
  return Rect{{device.pos.x / s, device.pos.y / s},
              {device.size.width / s, device.size.height / s}};
}

}  // namespace platform::gui::win32

namespace platform::gui {

Size DesktopSize() {
  const Size device = win32::Desktop().DesktopSize();
  const double s = win32::GeometryScale();
  return Size{device.width / s, device.height / s};
}

Rect PrimaryScreen() {
  return win32::Scaled(win32::Desktop().PrimaryScreen(), 1 / win32::GeometryScale());
}

}  // namespace platform::gui
