// Shared inside the Win32 window toolkit only: the state behind the Dialog
// and Control proxies, the handles they own, and the conversions between the
// program's conventions (code pages, palette indexes, compound font names,
// lower-left geometry) and the Windows API's.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/gui/common/desktop_layout.h"
#include "platform/gui/common/operation_queue.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/gui/geometry.h"

namespace platform::gui::win32 {

using common::Drain;
using common::Exiting;
using common::OnGuiThread;
using common::Post;

// --- handles -------------------------------------------------------------------

// One GDI object (font, brush), deleted with its owner.
template <class H>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(H handle) : handle_(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(GdiObject&& other) noexcept : handle_(other.Release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  H Release() {
    H h = handle_;
    handle_ = nullptr;
    return h;
  }
  void Reset() {
    if (handle_ != nullptr) DeleteObject(handle_);
    handle_ = nullptr;
  }

 private:
  H handle_ = nullptr;
};
using Font = GdiObject<HFONT>;
using Brush = GdiObject<HBRUSH>;

// --- text, colours, fonts ----------------------------------------------------------

std::wstring Wide(std::string_view text, CodePage code_page = CodePage::Ansi);
std::string Narrow(std::wstring_view text, CodePage code_page = CodePage::Ansi);
// The whole text of a window or control.
std::wstring WindowText(HWND hwnd);

// A palette index (0..15) or a negative system colour code.
COLORREF ColourOf(int colour);
// "8.Arial" at the window's resolution; null when the name has no size.
Font FontOf(std::string_view compound_name, HWND window);
// The desktop's message font at the window's resolution, for windows the
// program gives no font.
Font DefaultFont(HWND window);
UINT DpiOf(HWND window);

// --- desktop and geometry ------------------------------------------------------------

// System pixels per program pixel on the desktop, the primary monitor's as
// it is set now: 1 at 96 DPI, 1.5 at 144 DPI.
double GeometryScale();
// The monitors as they are now (or as a test says), in the system's pixels.
common::DesktopLayout Desktop();
std::optional<common::DesktopLayout> ScreensOverride();
// A top-level window's outer frame on the desktop (program pixels) -> the
// API's screen rectangle (top-left origin, y down, system pixels), and back.
// Its lower-left corner goes at the desktop's scale, its size at
// `size_scale`, the scale of the monitor the window is on.
RECT ToScreenRect(const Rect& r, double size_scale);
Rect FromScreenRect(const RECT& r, double size_scale);
// Program rectangle in a parent's drawing area (whose height is given in the
// system's pixels) -> the API's rectangle, and back, at the parent's scale.
RECT ToRect(const Rect& r, int area_height, double scale);
Rect FromRect(const RECT& r, int area_height, double scale);

// --- window classes and the queue's own windows ----------------------------------------------

// Called once by Initialize, in this order.
void StartQueueWindow();
void RegisterDialogClass();
void StartQuitSources();
// The message-only window that runs queued operations and timers.
HWND QueueWindow();

// Message loop step shared by every loop: keyboard navigation inside the
// program's windows, then the usual translation and dispatch.
void Dispatch(MSG& msg);

}  // namespace platform::gui::win32

namespace platform::gui::win32 {
enum class ControlKind { Static, Sle, Mle, CheckBox, PushButton };
}  // namespace platform::gui::win32

namespace platform::gui {

struct Dialog::Impl : std::enable_shared_from_this<Dialog::Impl> {
  Impl() = default;
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // As last asked for; any thread.
  std::atomic<bool> exists{false};
  std::atomic<bool> visible{false};

  // GUI thread only.
  HWND hwnd = nullptr;
  Rect outer;    // program geometry, frame included
  UINT dpi = 0;  // of the monitor the window is on; 0 before it exists
  bool activate_on_show = true;
  std::function<void()> on_close;
  std::function<void()> on_quit;
  std::function<void()> on_mouse_down;
  bool destroyed = false;
  COLORREF background = 0;
  int background_code = -1;  // as the program gave it: the desktop's colours may change
  win32::Brush background_brush;
  Mark mark = Mark::None;
  COLORREF mark_colour = 0;
  std::string font_name;  // empty: the desktop's message font
  win32::Font font;
  HWND tooltip = nullptr;
  std::vector<std::shared_ptr<Control::Impl>> controls;
  std::vector<HWND> blocked;      // windows this one disabled while modal
  HWND focus_before = nullptr;    // where the focus was when this window took it
  HWND last_focus = nullptr;      // its own control that had the focus last
  HWND default_button = nullptr;  // what Enter presses outside a button
  int next_control_id = 1000;

  void DestroyWindow();
  HFONT DrawingAreaFont() const { return font.get(); }
};

struct Control::Impl {
  win32::ControlKind kind = win32::ControlKind::Static;
  std::weak_ptr<Dialog::Impl> dialog;
  Rect program;         // as asked; placed again when the drawing area changes
  HWND hwnd = nullptr;  // GUI thread only; null once the window is gone
  std::string own_font_name;
  win32::Font own_font;
  std::optional<int> background;
  std::optional<int> foreground;
  win32::Brush brush;  // for `background`
  int typing_limit = 0;
  int first_line = 0;  // multi-line edit: line asked to come first
  std::function<void(bool)> on_selected;
  std::function<void()> on_activate;
};

}  // namespace platform::gui

namespace platform::gui::win32 {

// The dialog behind a window of the dialog class; null for other windows.
Dialog::Impl* DialogOf(HWND hwnd);
// The control of a dialog with this window handle.
Control::Impl* ControlOf(const Dialog::Impl& dialog, HWND hwnd);

// System pixels per program pixel in the dialog's window.
double ScaleOf(const Dialog::Impl& dialog);

// Creates the dialog's window: the window procedure lives with it.
void CreateDialogWindow(const std::shared_ptr<Dialog::Impl>& impl,
                        const std::shared_ptr<Dialog::Impl>& owner, const DialogSettings& s);
// Places a control at its program geometry in the dialog's drawing area.
void PlaceControl(const Dialog::Impl& dialog, Control::Impl& control);
// Gives a control its own font, or the drawing area's.
void ApplyFont(const Dialog::Impl& dialog, Control::Impl& control);

// Makes the shared state of a new control and queues its creation: `build`
// runs on the GUI thread with the dialog and returns the control's window.
std::shared_ptr<Control::Impl> CreateControl(
    Dialog& parent, ControlKind kind, Point pos, Size size,
    std::function<HWND(Dialog::Impl& dialog, Control::Impl& control, int id)> build);
// A child window of the given class at the control's place.
HWND MakeChild(Dialog::Impl& dialog, Control::Impl& control, int id, const wchar_t* window_class,
               const std::wstring& text, DWORD style, DWORD ex_style = 0);

// Program icon (resource 4001) on a window; nothing when the program has none.
void SetProgramIcon(HWND hwnd);

// Quit requests from the session, the console and the event loop.
void RegisterDialog(const std::shared_ptr<Dialog::Impl>& dialog);
std::vector<std::shared_ptr<Dialog::Impl>> LivingDialogs();
void RequestQuit();
// What the console's control handler does with an event (also for tests).
BOOL OnConsoleEvent(DWORD event);
// The hidden top-level window that hears the session end.
HWND SessionWindow();

// The screens changed: the program hears of it once, from the queue window,
// however many windows and messages told of it. GUI thread.
void ScreensChanged();
void FollowScreens();
// The program's visible top-most windows go above every other top-most
// window again. GUI thread.
void KeepOnTop();
// What the shell broadcasts when its task bar is (re)created.
UINT TaskbarCreatedMessage();

// Timers for the tests' RunLater. GUI thread.
void StartTimer(std::chrono::milliseconds delay, std::function<void()> step);

// Private messages of the queue window.
inline constexpr UINT kDrainMessage = WM_APP + 1;
inline constexpr UINT kQuitMessage = WM_APP + 2;
inline constexpr UINT kScreensMessage = WM_APP + 3;

}  // namespace platform::gui::win32
