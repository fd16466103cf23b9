// platform/gui/test_access.h on Win32: the windows behind the proxies,
// asked through the API, and input sent as the system would send it.
#include <cmath>
#include <thread>

#include "platform/gui/test_access.h"
#include "platform/win32/gui/win32_gui.h"

namespace platform::gui::testing {

namespace {

HWND H(NativeId id) {
  return reinterpret_cast<HWND>(id);
}
NativeId Id(HWND hwnd) {
  return reinterpret_cast<NativeId>(hwnd);
}
std::string Utf8(const std::wstring& text) {
  return win32::Narrow(text, CodePage::Local);
}
Rgb RgbOf(COLORREF c) {
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}
// All the bits must be set, not just one: WS_CAPTION is made of two bits, and a window with a
// plain border has one of them.
bool HasStyle(HWND hwnd, LONG_PTR bits) {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & bits) == bits;
}
bool HasExStyle(HWND hwnd, LONG_PTR bits) {
  return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & bits) == bits;
}
// The system reports its own spelling, "Edit" for a control created as "EDIT", and the comparisons
// in this file are case-sensitive.
std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// A named function: 32-bit Windows calls it __stdcall, which a lambda
// cannot be.
BOOL CALLBACK FindMessageBox(HWND hwnd, LPARAM param) {
  // "#32770" is the class of the system's dialog boxes, which message boxes share.
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == L"#32770") {
    *reinterpret_cast<HWND*>(param) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// Looks only at windows of the calling thread, so it has to run on the thread that shows the box.
// Null when no box is visible.
HWND ThreadMessageBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Dispatches until the queue is empty, including messages posted meanwhile. WM_QUIT is posted
// again with its exit code, because taking it out here would hide it from the main loop.
void RunPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    win32::Dispatch(msg);
  }
}

}  // namespace

// Queued operations run first, here and in most queries below, so the answer reflects what the
// program has already asked for.
NativeId IdOf(const Dialog& dialog) {
  win32::Drain();
  return Id(dialog.impl().hwnd);
}

NativeId IdOf(const Control& control) {
  win32::Drain();
  // Control keeps its state protected; the proxy's Bounds are not enough.
  struct Access : Control {
    static HWND Window(const Control& c) {
      // Naming the member through Access satisfies the protected check, yet the pointer's type
      // belongs to Control, so it applies to any control. Writing c.impl_ here would not compile.
      constexpr auto kImpl = &Access::impl_;
      return (c.*kImpl)->hwnd;
    }
  };
  return Id(Access::Window(control));
}

// With carry_out false the queue is left alone, which shows the state before pending operations
// take effect. Dialogs come in creation order.
std::vector<NativeId> ShownWindows(bool carry_out) {
  if (carry_out) win32::Drain();
  std::vector<NativeId> shown;
  for (const auto& dialog : win32::LivingDialogs()) {
    if (IsWindowVisible(dialog->hwnd)) shown.push_back(Id(dialog->hwnd));
  }
  return shown;
}

// IsWindowVisible also wants every parent visible, so a control on a hidden dialog counts as not
// shown.
bool IsShown(NativeId window) {
  win32::Drain();
  return IsWindow(H(window)) && IsWindowVisible(H(window));
}

// Screen pixels, frame included. The rectangle stays all zero if the window no longer exists.
PixelRect ScreenRect(NativeId window) {
  win32::Drain();
  RECT r{};
  GetWindowRect(H(window), &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

PixelRect ClientRect(NativeId control) {
  win32::Drain();
  RECT r{};
  GetWindowRect(H(control), &r);
  // The RECT is mapped as two points, its corners, from the screen to the parent's client area.
  MapWindowPoints(nullptr, GetParent(H(control)), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Direct children only, in the window's order, which is also the order the tab key follows.
std::vector<NativeId> ControlsOf(NativeId window) {
  win32::Drain();
  std::vector<NativeId> controls;
  for (HWND child = GetWindow(H(window), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    controls.push_back(Id(child));
  }
  return controls;
}

WindowTraits TraitsOf(NativeId window) {
  win32::Drain();
  HWND hwnd = H(window);
  WindowTraits t;
  t.title = Utf8(win32::WindowText(hwnd));
  t.title_bar = HasStyle(hwnd, WS_CAPTION);
  // An owned dialog is listed only with WS_EX_APPWINDOW; an unowned one is listed unless it is a
  // tool window.
  t.task_list = HasExStyle(hwnd, WS_EX_APPWINDOW) ||
                (!HasExStyle(hwnd, WS_EX_TOOLWINDOW) && GetWindow(hwnd, GW_OWNER) == nullptr);
  t.on_top = HasExStyle(hwnd, WS_EX_TOPMOST);
  // These bits double as WS_GROUP and WS_TABSTOP, so they mean buttons only on a window with a
  // title bar.
  t.min_button = t.title_bar && HasStyle(hwnd, WS_MINIMIZEBOX);
  t.max_button = t.title_bar && HasStyle(hwnd, WS_MAXIMIZEBOX);
  t.resizable = HasStyle(hwnd, WS_THICKFRAME);
  // By default WM_GETICON answers 0 for an icon that comes only from the window class, so this
  // detects icons set on the window itself.
  t.icon = SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0) != 0 ||
           SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0) != 0;
  return t;
}

std::string TextOf(NativeId control) {
  win32::Drain();
  std::wstring text = win32::WindowText(H(control));
  std::wstring lines;
  // Edit controls break lines with CR LF; "a\r\nb" is returned as "a\nb".
  for (wchar_t c : text) {
    if (c != L'\r') lines += c;
  }
  return Utf8(lines);
}

std::string ToolTipOf(NativeId window) {
  win32::Drain();
  const Dialog::Impl* dialog = win32::DialogOf(H(window));
  if (dialog == nullptr || dialog->tooltip == nullptr) return {};
  // The size passed below counts the terminator, so at most 1023 characters come back.
  std::wstring text(1024, L'\0');
  TTTOOLINFOW tool{};
  // This is the structure's size without its last member, which older common controls also accept;
  // they refuse the larger one.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The tooltip finds its tool by the pair of hwnd and uId, so both must equal what the tool was
  // registered with.
  tool.hwnd = H(window);
  tool.uId = reinterpret_cast<UINT_PTR>(H(window));
  tool.lpszText = text.data();
  SendMessageW(dialog->tooltip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  // Cuts the buffer at the terminator; otherwise the result would carry the unused null
  // characters.
  text.resize(wcslen(text.c_str()));
  std::wstring lines;
  for (wchar_t c : text) {
    if (c != L'\r') lines += c;
  }
  return Utf8(lines);
}

// A top-level window's accessible name is its window text.
std::string AccessibleNameOf(NativeId window) {
  win32::Drain();
  // What the system's accessibility proxies report: a window's or a
  // button's text without the access key's "&"; for an edit, whose text is
  // its content, the text line right before it in the window's order.
  HWND hwnd = H(window);
  if (ClassOf(hwnd) == L"Edit") {
    HWND before = GetWindow(hwnd, GW_HWNDPREV);
    // Sle::Create puts an edit right behind its label, which is what this relies on. Any other
    // neighbour means no name.
    hwnd = before != nullptr && ClassOf(before) == L"Static" ? before : nullptr;
    if (hwnd == nullptr) return {};
  }
  std::wstring text = win32::WindowText(hwnd);
  if (ClassOf(hwnd) == L"Button" ||
      (ClassOf(hwnd) == L"Static" && (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOPREFIX) == 0)) {
    std::wstring shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Skips the marker and keeps the character after it: "Save && &Exit" becomes "Save & Exit".
      // An "&" at the very end stays.
      if (text[i] == L'&' && i + 1 < text.size()) ++i;
      shown += text[i];
    }
    text = shown;
  }
  return Utf8(text);
}

// A dialog is asked for its drawing area's font, any other window for the one it was given by
// message. Without a font the result is a default FontInfo.
FontInfo FontOf(NativeId window_or_control) {
  win32::Drain();
  HWND hwnd = H(window_or_control);
  HFONT font = nullptr;
  if (const Dialog::Impl* dialog = win32::DialogOf(hwnd)) {
    font = dialog->DrawingAreaFont();
  } else {
    font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  }
  if (font == nullptr) return {};
  LOGFONTW logical{};
  GetObjectW(font, sizeof logical, &logical);
  FontInfo info;
  const double dpi = win32::DpiOf(hwnd);
  // lfHeight is negative when it gives the character height in pixels, hence the abs. At 96 dpi,
  // -13 gives 13 * 72 / 96 = 9.75, rounded to 10 points.
  info.points = static_cast<int>(std::lround(std::abs(logical.lfHeight) * 72.0 / dpi));
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The borrowed font must leave the device context before the release; it belongs to the window
  // and is not deleted here.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // The bit is named the wrong way round: set means variable pitch.
  info.fixed_pitch = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
  return info;
}

int AlignmentOf(NativeId static_text) {
  win32::Drain();
  const LONG_PTR style = GetWindowLongPtrW(H(static_text), GWL_STYLE);
  int bits = align::kLeft;
  // The low style bits hold one number, not separate flags, so they are masked and compared whole.
  // Vertical centring is a flag of its own.
  if ((style & SS_TYPEMASK) == SS_RIGHT) bits |= align::kRight;
  if ((style & SS_TYPEMASK) == SS_CENTER) bits |= align::kCentre;
  if ((style & SS_CENTERIMAGE) != 0) bits |= align::kVCentre;
  return bits;
}

EditTraits EditTraitsOf(NativeId edit) {
  win32::Drain();
  HWND hwnd = H(edit);
  EditTraits t;
  const bool multi_line = HasStyle(hwnd, ES_MULTILINE);
  // A multi-line field reports -1 in place of a limit.
  t.max_length = multi_line ? -1 : static_cast<int>(SendMessageW(hwnd, EM_GETLIMITTEXT, 0, 0));
  t.concealed = SendMessageW(hwnd, EM_GETPASSWORDCHAR, 0, 0) != 0;
  t.read_only = HasStyle(hwnd, ES_READONLY);
  // A multi-line edit wraps its lines unless it may scroll sideways.
  t.word_wrap = multi_line && !HasStyle(hwnd, ES_AUTOHSCROLL);
  return t;
}

bool IsChecked(NativeId check_box) {
  win32::Drain();
  return SendMessageW(H(check_box), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::vector<NativeId> TabOrder(NativeId window) {
  win32::Drain();
  std::vector<NativeId> order;
  HWND first = GetNextDlgTabItem(H(window), nullptr, FALSE);
  // Without any tab stop the window's first control comes back.
  if (first == nullptr || !HasStyle(first, WS_TABSTOP)) return order;
  HWND at = first;
  do {
    // The walk is circular and normally ends on coming back to the first stop. The cap ends it if
    // the first stop is never met again.
    order.push_back(Id(at));
    at = GetNextDlgTabItem(H(window), at, FALSE);
  } while (at != nullptr && at != first && order.size() < 1000);
  return order;
}

int FirstVisibleLine(NativeId mle) {
  win32::Drain();
  // The control counts lines from 0, callers from 1.
  return static_cast<int>(SendMessageW(H(mle), EM_GETFIRSTVISIBLELINE, 0, 0)) + 1;
}

// A window that is not one of the dialogs gives a default Rgb.
Rgb BackgroundOf(NativeId window, bool carry_out) {
  if (carry_out) win32::Drain();
  const Dialog::Impl* dialog = win32::DialogOf(H(window));
  return dialog != nullptr ? RgbOf(dialog->background) : Rgb{};
}

Rgb PixelAt(NativeId window, int x, int y) {
  win32::Drain();
  HWND hwnd = H(window);
  // Paints at once whatever is already marked invalid, so the pixel is not read from before a
  // pending repaint.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The window's own picture, children included, also where another
  // window covers it.
  HDC dc = GetDC(hwnd);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return RgbOf(c);
}

bool TakesInput(NativeId window) {
  win32::Drain();
  return IsWindowEnabled(H(window)) != FALSE;
}

// GetFocus knows only the calling thread's focus; the id is null when no window of that thread has
// it.
NativeId FocusedControl() {
  win32::Drain();
  return Id(GetFocus());
}

// Reports the box as it stands, without carrying out queued operations first.
MessageBoxInfo ShownMessageBox() {
  MessageBoxInfo info;
  HWND box = ThreadMessageBox();
  if (box == nullptr) return info;
  info.shown = true;
  info.title = Utf8(win32::WindowText(box));
  // The box's text is the static control with the id -1.
  info.text = Utf8(win32::WindowText(GetDlgItem(box, 0xFFFF)));
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) ++info.buttons;
  }
  return info;
}

bool ConfirmMessageBox() {
  HWND box = ThreadMessageBox();
  if (box == nullptr) return false;
  // Posted, so this returns before the box closes; the box's own message loop takes the command.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return true;
}

bool AnswerMessageBox(Answer answer) {
  HWND box = ThreadMessageBox();
  if (box == nullptr) return false;
  const int id = answer == Answer::Yes ? IDYES : answer == Answer::No ? IDNO : IDCANCEL;
  HWND button = GetDlgItem(box, id);
  // A box without the button, such as Yes on a box with only OK, is left open and nothing is
  // posted.
  if (button == nullptr) return false;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  return true;
}

namespace {
// Posted to the focused window, as the system queues a key press: the
// message loop's keyboard handling sees it.
void PostKey(HWND target, UINT down, UINT up, WPARAM virtual_key, LPARAM extra) {
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(virtual_key), MAPVK_VK_TO_VSC);
  // Bits 0 to 15 hold the repeat count, 16 to 23 the scan code. Tab, scan code 0x0F, gives
  // 0x000F0001.
  const LPARAM repeat = 1 | (static_cast<LPARAM>(scan) << 16) | extra;
  PostMessageW(target, down, virtual_key, repeat);
  // Bits 30 and 31 mark a key that was down and is now released.
  PostMessageW(target, up, virtual_key, repeat | (LPARAM{3} << 30));
}
}  // namespace

// The key is only queued: its effect shows once messages are pumped, for instance by Settle or
// PumpUntil. BackTab is the exception and moves the focus directly.
void PressKey(Key key) {
  win32::Drain();
  HWND target = GetFocus();
  if (target == nullptr) target = GetActiveWindow();
  if (target == nullptr) return;
  WPARAM vk = VK_TAB;
  switch (key) {
    case Key::Tab:
    case Key::BackTab:
      break;
    case Key::Escape:
      vk = VK_ESCAPE;
      break;
    case Key::Enter:
      vk = VK_RETURN;
      break;
    case Key::Space:
      vk = VK_SPACE;
      break;
  }
  // IsDialogMessage reads Shift from the keyboard state, which a posted
  // key does not carry: Shift+Tab is the same walk backwards.
  if (key == Key::BackTab) {
    HWND root = GetAncestor(target, GA_ROOT);
    HWND previous = GetNextDlgTabItem(root, target, TRUE);
    if (previous != nullptr) SetFocus(previous);
    return;
  }
  PostKey(target, WM_KEYDOWN, WM_KEYUP, vk, 0);
}

void PressAccessKey(char letter) {
  win32::Drain();
  HWND target = GetFocus();
  if (target == nullptr) return;
  // Going through unsigned char keeps letters above 127 from turning negative. CharLowerW then
  // changes the null-terminated text in place.
  wchar_t lower[2] = {static_cast<wchar_t>(static_cast<unsigned char>(letter)), 0};
  CharLowerW(lower);
  // Alt held: the system's character message for a menu key.
  PostMessageW(target, WM_SYSCHAR, lower[0], LPARAM{1} | (LPARAM{1} << 29));
}

void Click(NativeId control) {
  win32::Drain();
  // Sent, not posted, so the button's click notification has reached its parent by the return.
  SendMessageW(H(control), BM_CLICK, 0, 0);
}

// Replaces the whole content in one step; the edit's typing limit does not apply to text set this
// way.
void TypeText(NativeId edit, const std::string& utf8_text) {
  win32::Drain();
  SetWindowTextW(H(edit), win32::Wide(utf8_text, CodePage::Local).c_str());
}

bool RequestClose(NativeId window) {
  win32::Drain();
  // Takes the same route as the title bar's close button. A window that declines to close still
  // exists afterwards, giving false.
  SendMessageW(H(window), WM_SYSCOMMAND, SC_CLOSE, 0);
  return !IsWindow(H(window));
}

void PressMouse(NativeId window, MouseButton button, int x, int y) {
  win32::Drain();
  HWND top = H(window);
  POINT at{x, y};
  // The window the system would hit: a child that answers "transparent"
  // (a text line) lets the press through to the window underneath.
  HWND target = ChildWindowFromPointEx(top, at, CWP_SKIPINVISIBLE);
  // No window is found for a point outside the client area.
  if (target == nullptr) target = top;
  if (target != top) {
    // WM_NCHITTEST takes screen coordinates, unlike the button messages below.
    POINT screen = at;
    ClientToScreen(top, &screen);
    const LRESULT hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    if (hit == HTTRANSPARENT) target = top;
  }
  // Button messages count from the receiving window's corner: a press at (15, 25) on a child at
  // (10, 20) arrives as (5, 5).
  POINT local = at;
  MapWindowPoints(top, target, &local, 1);
  const LPARAM where = MAKELPARAM(local.x, local.y);
  UINT down = WM_LBUTTONDOWN;
  UINT up = WM_LBUTTONUP;
  WPARAM keys = MK_LBUTTON;
  if (button == MouseButton::Right) {
    down = WM_RBUTTONDOWN;
    up = WM_RBUTTONUP;
    keys = MK_RBUTTON;
  } else if (button == MouseButton::Middle) {
    down = WM_MBUTTONDOWN;
    up = WM_MBUTTONUP;
    keys = MK_MBUTTON;
  }
  SendMessageW(target, down, keys, where);
  // Handling the press may destroy the window. The key state is 0 because the button is no longer
  // held.
  if (IsWindow(target)) SendMessageW(target, up, 0, where);
}

void ResizeDrawingArea(NativeId window, int width, int height) {
  win32::Drain();
  HWND hwnd = H(window);
  RECT outer{0, 0, width, height};
  // Grows the wanted client area by the frame. The left and top edges turn negative, so the outer
  // size is a difference: -8 to 308 makes 316 for a width of 300.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AskToEnd(EndRequest request) {
  switch (request) {
    // For Ctrl+C the handler returns right after posting, so the join is short and the quit
    // message is queued when it ends.
    case EndRequest::Interrupt:
      // The system runs console handlers on a thread of its own.
      std::thread([] { win32::OnConsoleEvent(CTRL_C_EVENT); }).join();
      break;
    case EndRequest::Terminate:
      // Closing the console: the handler holds its thread while the program
      // ends, so that thread is left to itself.
      std::thread([] { win32::OnConsoleEvent(CTRL_CLOSE_EVENT); }).detach();
      break;
    case EndRequest::SessionEnd:
      // Both are posted, so they run in this order once messages are pumped; the second one leads
      // to RequestQuit.
      PostMessageW(win32::SessionWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
      PostMessageW(win32::SessionWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
      break;
  }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so one that already holds succeeds even with a limit
  // of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    // Wakes for input or after 20 ms, so a condition that changes without any message is still
    // noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    RunPending();
  }
  return true;
}

// Call on the GUI thread, which alone may touch the timers. The step runs once, when messages are
// dispatched, and that includes a message box's own loop, so it can answer a box that blocks its
// caller.
void RunLater(std::chrono::milliseconds delay, std::function<void()> step) {
  win32::StartTimer(delay, std::move(step));
}

void EndEventLoop() {
  // Exit code 1 differs from the 0 that RequestQuit posts when no dialog takes the request.
  PostQuitMessage(1);
}

// Handles what is waiting now; it does not wait for timers still to come.
void Settle() {
  win32::Drain();
  RunPending();
}

}  // namespace platform::gui::testing
