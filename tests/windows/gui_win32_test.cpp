// The Win32 window toolkit's own side: system colours from the desktop,
// window styles, fonts at the window's resolution, the session's end, the
// console's control events, and the program's icon and string table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

// Found by gtest's comparisons, which look beside RECT.
bool operator==(const RECT& a, const RECT& b) {
  return EqualRect(&a, &b) != 0;
}

// Lets a failed expectation print the edges, in the order left, top, right, bottom rather than as
// position and size.
std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << '{' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << '}';
}

namespace {

using kovalo::testing::DialogTest;
using kovalo::testing::GuiTest;
using kovalo::testing::PumpUntil;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
namespace gt = platform::gui::testing;
namespace colour = platform::gui::colour;

// The test interface hands out window identities as NativeId; on this platform they are window
// handles.
HWND H(gt::NativeId id) {
  return reinterpret_cast<HWND>(id);
}

// Tests run side by side in one Wine session, and FindWindowExW sees every
// process's windows: take the one of this process.
HWND OwnWindow(HWND parent, const wchar_t* cls) {
  // Passing the last window found as the one to search after moves the search on; with null again
  // it would return the same window for ever.
  for (HWND w = FindWindowExW(parent, nullptr, cls, nullptr); w != nullptr;
       w = FindWindowExW(parent, w, cls, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

// A COLORREF keeps red in its lowest byte, so the parts are taken with the macros and not by
// position.
gt::Rgb RgbOf(COLORREF c) {
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

class Win32Gui : public DialogTest {};

TEST_F(Win32Gui, SystemColoursAreTheDesktopsOwn) {
  struct Case {
    int code;
    int system;
  };
  // The last two codes name no system colour here and fall back to the dialog's face, the same
  // index as COLOR_BTNFACE.
  const Case cases[] = {
      {colour::kSysEntryBackground, COLOR_WINDOW},
      {colour::kSysButtonFace, COLOR_BTNFACE},
      {colour::kSysButtonText, COLOR_BTNTEXT},
      {-1, COLOR_3DFACE},
      {-99, COLOR_3DFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    dlg_->SetBackground(c.code);
    // Compared with what the desktop reports now, so the test holds under any theme.
    EXPECT_EQ(gt::BackgroundOf(gt::IdOf(*dlg_)), RgbOf(GetSysColor(c.system)));
  }
}

// Every text is drawn in the colour the desktop's scheme pairs with what it
// is drawn on, set as each control asks for its colours: under a scheme of
// white text on black, text left in a drawing context's own black would
// vanish. The context starts in colours no scheme has.
TEST_F(Win32Gui, TextsTakeTheColourTheSchemePairsWithTheirBackground) {
  namespace pg = platform::gui;
  pg::StaticSettings label_settings;
  label_settings.caption = "Lizenzschluessel";
  auto label = pg::Static::Create(*dlg_, {12, 225}, {100, 20}, label_settings);
  pg::CheckBoxSettings box_settings;
  box_settings.caption = "Info anzeigen";
  auto box = pg::CheckBox::Create(*dlg_, {335, 93}, {150, 40}, box_settings);
  pg::SleSettings field_settings;
  field_settings.background = colour::kSysEntryBackground;
  auto field = pg::Sle::Create(*dlg_, {124, 225}, {336, 20}, field_settings);
  pg::MleSettings read_only_settings;
  read_only_settings.editable = false;
  auto read_only = pg::Mle::Create(*dlg_, {12, 140}, {100, 40}, read_only_settings);
  pg::MleSettings log_settings = read_only_settings;  // the log viewer's own colours
  log_settings.foreground = colour::kBlue;
  log_settings.background = colour::kBackground;
  auto log = pg::Mle::Create(*dlg_, {124, 140}, {100, 40}, log_settings);
  // The notification box: a palette colour keeps its black text.
  DialogSettings box_window;
  box_window.title_bar = false;
  auto notification = Dialog::Create(nullptr, {300, 300}, {120, 65}, box_window);
  notification->SetBackground(colour::kPink);
  auto line = pg::Static::Create(*notification, {10, 10}, {100, 20}, label_settings);

  struct Case {
    const char* what;
    const Dialog& window;
    const pg::Control& control;
    UINT message;
    COLORREF text;
    COLORREF background;
  };
  const Case cases[] = {
      {"label", *dlg_, *label, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNTEXT),
       GetSysColor(COLOR_3DFACE)},
      {"check box", *dlg_, *box, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNTEXT),
       GetSysColor(COLOR_3DFACE)},
      {"entry field", *dlg_, *field, WM_CTLCOLOREDIT, GetSysColor(COLOR_WINDOWTEXT),
       GetSysColor(COLOR_WINDOW)},
      {"read-only field", *dlg_, *read_only, WM_CTLCOLORSTATIC, GetSysColor(COLOR_BTNTEXT),
       GetSysColor(COLOR_3DFACE)},
      {"field in colours of its own", *dlg_, *log, WM_CTLCOLORSTATIC, RGB(0, 0, 255),
       RGB(255, 255, 255)},
      {"line on a palette colour", *notification, *line, WM_CTLCOLORSTATIC, RGB(0, 0, 0),
       RGB(255, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND control = H(gt::IdOf(c.control));
    ASSERT_NE(control, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkColor(dc, RGB(4, 5, 6));
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(H(gt::IdOf(c.window)), c.message,
                                                             reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(control)));
    EXPECT_EQ(RgbOf(GetTextColor(dc)), RgbOf(c.text));
    EXPECT_EQ(RgbOf(GetBkColor(dc)), RgbOf(c.background));
    LOGBRUSH fill{};
    ASSERT_NE(GetObjectW(brush, sizeof fill, &fill), 0);
    EXPECT_EQ(RgbOf(fill.lbColor), RgbOf(c.background));
    DeleteDC(dc);
  }
  notification->Destroy();
}

TEST_F(Win32Gui, WindowStylesFollowTheSettings) {
  struct Case {
    const char* what;
    DialogSettings s;
    LONG_PTR style_set;
    LONG_PTR style_clear;
    LONG_PTR ex_set;
    LONG_PTR ex_clear;
  };
  // The square: a popup tool window, no task-bar button, not on top.
  DialogSettings square;
  square.task_list = false;
  square.title_bar = false;
  square.min_button = false;
  square.max_button = false;
  // The notification box: a popup above everything.
  DialogSettings box;
  box.title_bar = false;
  box.always_on_top = true;
  box.task_list = false;
  // The settings window: title bar, minimise button, fixed frame, task bar.
  DialogSettings settings;
  settings.max_button = false;
  // The masks check both directions: every bit in a "set" mask must be there, and none of a
  // "clear" mask. Styles in neither are left open.
  const Case cases[] = {
      {"square", square, WS_POPUP, WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW,
       WS_EX_APPWINDOW | WS_EX_TOPMOST},
      {"box", box, WS_POPUP, WS_CAPTION, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_EX_APPWINDOW},
      {"settings", settings, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
       WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX, WS_EX_APPWINDOW,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, c.s);
    HWND hwnd = H(gt::IdOf(*d));
    ASSERT_NE(hwnd, nullptr);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_EQ(style & c.style_set, c.style_set);
    // WS_CAPTION consists of two bits, so zero here also rules out a window that kept only one of
    // them, a plain border for example.
    EXPECT_EQ(style & c.style_clear, 0);
    EXPECT_EQ(ex & c.ex_set, c.ex_set);
    EXPECT_EQ(ex & c.ex_clear, 0);
    d->Destroy();
  }
}

TEST_F(Win32Gui, WindowsWithoutTitleBarAppearWithoutTakingTheFocus) {
  auto field = platform::gui::Sle::Create(*dlg_, {10, 10}, {100, 20}, {});
  auto focus = platform::gui::SetAppFocus(*dlg_);
  // The field must really have the focus first, or the check after Show would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return gt::FocusedControl() == gt::IdOf(*field); }));
  DialogSettings box;
  box.title_bar = false;
  box.always_on_top = true;
  auto popup = Dialog::Create(nullptr, {300, 300}, {120, 65}, box);
  popup->Show();
  EXPECT_TRUE(gt::IsShown(gt::IdOf(*popup)));
  EXPECT_EQ(gt::FocusedControl(), gt::IdOf(*field));
  // Focus and activation are checked separately: an active popup would make the owner's title bar
  // go grey even if the field looked unchanged.
  EXPECT_EQ(GetActiveWindow(), H(gt::IdOf(*dlg_)));
  popup->Destroy();
}

TEST_F(Win32Gui, FontsTakeTheirPointSizeAtTheWindowsResolution) {
  // The label names no font and is expected to show the window's; the edit field brings its own,
  // which has to win.
  dlg_->SetFont("8.Arial");
  auto mle_settings = platform::gui::MleSettings{};
  mle_settings.font = "8.Courier";
  auto mle = platform::gui::Mle::Create(*dlg_, {10, 40}, {200, 100}, mle_settings);
  auto label = platform::gui::Static::Create(*dlg_, {10, 10}, {100, 20}, {});
  HWND window = H(gt::IdOf(*dlg_));
  HDC screen = GetDC(window);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(window, screen);
  struct Case {
    HWND control;
    const wchar_t* face;
  };
  const Case cases[] = {{H(gt::IdOf(*label)), L"Arial"}, {H(gt::IdOf(*mle)), L"Courier"}};
  for (const Case& c : cases) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(c.control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logical{};
    ASSERT_NE(GetObjectW(font, sizeof logical, &logical), 0);
    // A negative height asks for the character height without the leading above it. 8 points at 96
    // DPI give 8 * 96 / 72 = 10.67, rounded to -11.
    EXPECT_EQ(logical.lfHeight, -MulDiv(8, dpi, 72));
    EXPECT_STREQ(logical.lfFaceName, c.face);
  }
}

TEST_F(Win32Gui, EndOfTheSessionAsksToEndOnlyWhenItReallyEnds) {
  int quits = 0;
  dlg_->OnQuit([&] { ++quits; });
  // The hidden top-level window that hears the session end.
  HWND session = OwnWindow(nullptr, L"KovaloSession");
  ASSERT_NE(session, nullptr);
  // The question alone must be answered with yes and must not end anything, as another program may
  // still refuse.
  EXPECT_EQ(SendMessageW(session, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(session, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // cancelled after all
  // Lets work that was merely queued run first; otherwise a late quit would go unnoticed by the
  // check for 0.
  gt::Settle();
  EXPECT_EQ(quits, 0);
  // No pumping follows: SendMessageW returns after the window procedure, so the handler must have
  // been called inside it.
  SendMessageW(session, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // Within the message: the system may end the process once it returns.
  EXPECT_EQ(quits, 1);
}

TEST_F(Win32Gui, OperationsOfOtherThreadsArriveThroughAMessageOnlyWindow) {
  // Message-only windows are not among the top-level ones; they are found only with HWND_MESSAGE
  // as the parent.
  HWND queue = OwnWindow(HWND_MESSAGE, L"KovaloQueue");
  ASSERT_NE(queue, nullptr);
  const gt::NativeId window = gt::IdOf(*dlg_);
  std::thread worker([&] { dlg_->SetBackground(colour::kGreen); });
  worker.join();
  // The worker has finished, but this thread has handled no messages since, so the colour cannot
  // have arrived yet.
  EXPECT_NE(gt::BackgroundOf(window, false), (gt::Rgb{0, 255, 0}));
  MSG msg;
  // PM_NOREMOVE leaves the message in the queue; taking it out here would keep the pumping below
  // from ever delivering the change.
  ASSERT_TRUE(PeekMessageW(&msg, queue, 0, 0, PM_NOREMOVE)) << "a message is waiting for it";
  EXPECT_TRUE(PumpUntil([&] { return gt::BackgroundOf(window, false) == gt::Rgb{0, 255, 0}; }));
}

TEST_F(Win32Gui, ProgramIconAndVersionTextComeFromTheResources) {
  EXPECT_EQ(platform::gui::LoadResourceText(3002), std::optional<std::string>("1.0.5"));
  // An unknown number gives no value rather than an empty text, so the two can be told apart.
  EXPECT_EQ(platform::gui::LoadResourceText(3999), std::nullopt);
  DialogSettings s;
  s.icon = true;
  auto d = Dialog::Create(nullptr, {0, 0}, {200, 100}, s);
  HWND hwnd = H(gt::IdOf(*d));
  const auto small_icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(small_icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(small_icon, &info));
  BITMAP bitmap{};
  // An icon without colours has only a mask, and that is twice as high as the icon, so only the
  // width is compared.
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
  // GetIconInfo makes copies of both bitmaps for the caller, who has to delete them. The icon
  // itself stays with the window.
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  d->Destroy();
}

// The square's place on the primary screen: its top right-hand corner.
platform::gui::Point TopRightOfPrimary() {
  // The program counts y upwards from the lower left, so the top is pos.y plus the height, less
  // the square's 12. On 1920 x 1080 at the origin this gives {1908, 1068}, which is a top edge of
  // 0 in Windows' pixels.
  const platform::gui::Rect p = platform::gui::PrimaryScreen();
  return {p.pos.x + p.size.width - 12, p.pos.y + p.size.height - 12};
}

// In screen pixels from the top left and with the frame, unlike Bounds(), which speaks the
// program's terms.
RECT WindowRectOf(const Dialog& d) {
  RECT r{};
  GetWindowRect(H(gt::IdOf(d)), &r);
  return r;
}

class Win32Screens : public GuiTest {};

// What the screens report is changed, then the system's message tells the
// windows: the square goes to the new primary screen's top right, a window
// the change left off the screens comes back centred on it, a window still
// on a screen stays.
TEST_F(Win32Screens, ScreenChangesBringTheSquareToTheNewPrimarysCorner) {
  struct Case {
    const char* what;
    std::vector<gt::PixelRect> screens;  // the primary one first
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    RECT square;
    RECT lost;
  };
  // The lost window is 496 x 278 and ends up centred: on 1280 x 1024 its left is (1280 - 496) / 2
  // = 392 and its top (1024 - 278) / 2 = 373. On the docked screen the offsets count from its
  // corner: -1920 + 712 = -1208 and -100 + 401 = 301.
  const Case cases[] = {
      {"a smaller resolution",
       {{0, 0, 1280, 1024}},
       WM_DISPLAYCHANGE,
       32,
       MAKELPARAM(1280, 1024),
       {1268, 0, 1280, 12},
       {392, 373, 888, 651}},
      {"docked: the new primary screen lies left of the laptop's",
       {{-1920, -100, 1920, 1080}, {0, 0, 1280, 800}},
       WM_DISPLAYCHANGE,
       32,
       MAKELPARAM(1920, 1080),
       {-12, -100, 0, -88},
       {-1208, 301, -712, 579}},
      {"the task bar moved (a new work area)",
       {{0, 0, 1440, 900}},
       WM_SETTINGCHANGE,
       SPI_SETWORKAREA,
       0,
       {1428, 0, 1440, 12},
       {472, 311, 968, 589}},
  };
  // The expected rectangles and starting places hold only for this screen, so another one stops
  // the test here.
  ASSERT_EQ(platform::gui::PrimaryScreen().size, (platform::gui::Size{1920, 1080}))
      << "the tests' screen at 96 DPI";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Back to the real screens before the windows are made, so each round starts from 1920 x 1080.
    gt::OverrideScreens(std::nullopt);
    DialogSettings square_settings;
    square_settings.task_list = false;
    square_settings.title_bar = false;
    square_settings.pinned = true;
    auto square = Dialog::Create(nullptr, TopRightOfPrimary(), {12, 12}, square_settings);
    square->Show();
    // Near the right edge of 1920 x 1080: off any smaller screen.
    auto lost = Dialog::Create(nullptr, {1400, 400}, {496, 278}, DialogSettings{});
    lost->Show();
    auto kept = Dialog::Create(nullptr, {20, 700}, {200, 100}, DialogSettings{});
    kept->Show();
    const RECT kept_before = WindowRectOf(*kept);
    // The callback stays registered after this round. A shared pointer in it would keep the dialog
    // alive; the weak one lets it do nothing once the dialog is gone.
    std::weak_ptr<Dialog> weak = square;
    platform::gui::OnScreensChanged([weak] {
      if (auto s = weak.lock()) platform::gui::PlaceWindow(*s, TopRightOfPrimary());
    });

    // This changes only what is reported. Nothing moves until the message below tells the windows
    // to look again.
    gt::OverrideScreens(gt::ScreenList{c.screens, 0});
    SendMessageW(H(gt::IdOf(*square)), c.message, c.wparam, c.lparam);
    EXPECT_TRUE(PumpUntil([&] { return WindowRectOf(*square) == c.square; }))
        << WindowRectOf(*square);
    EXPECT_EQ(WindowRectOf(*lost), c.lost);
    // At left 20 and top 1080 - 700 - 100 = 280 it lies on a screen in all cases, so it must not
    // move by a pixel.
    EXPECT_EQ(WindowRectOf(*kept), kept_before);
    EXPECT_EQ(square->Bounds().size, (platform::gui::Size{12, 12}));

    gt::OverrideScreens(std::nullopt);
    // Gone before the next round, whose message would otherwise reach these windows too.
    for (auto* d : {square.get(), lost.get(), kept.get()}) d->Destroy();
    gt::Settle();
  }
}

// Whether window `upper` lies above `lower` on the desktop.
bool Above(HWND upper, HWND lower) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == lower) return true;
  }
  return false;
}

// A task bar that was clicked, or the new one of a restarted shell, lies
// above the top-most square: the square goes above it again when the shell
// announces its new task bar and when the work area or the display changes.
// A window that is not on top stays so.
TEST_F(Win32Screens, TopMostWindowsGoAboveATaskBarAgain) {
  const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  struct Case {
    const char* what;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
  };
  const Case cases[] = {
      {"the shell's new task bar", taskbar_created, 0, 0},
      {"a new work area", WM_SETTINGCHANGE, SPI_SETWORKAREA, 0},
      {"another display", WM_DISPLAYCHANGE, 32, MAKELPARAM(1920, 1080)},
  };
  DialogSettings square_settings;
  square_settings.always_on_top = true;
  square_settings.task_list = false;
  square_settings.title_bar = false;
  square_settings.pinned = true;
  auto square = Dialog::Create(nullptr, TopRightOfPrimary(), {12, 12}, square_settings);
  square->Show();
  auto settings = Dialog::Create(nullptr, {712, 418}, {496, 278}, DialogSettings{});
  settings->Show();
  HWND square_window = H(gt::IdOf(*square));
  HWND settings_window = H(gt::IdOf(*settings));
  // Stands in for the task bar along the top: top-most too, over the square.
  HWND bar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"",
                             WS_POPUP | WS_VISIBLE, 0, 0, 1920, 40, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(bar, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWindowPos(bar, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(Above(bar, square_window));
    SendMessageW(square_window, c.message, c.wparam, c.lparam);
    EXPECT_TRUE(PumpUntil([&] { return Above(square_window, bar); }));
    EXPECT_NE(GetWindowLongPtrW(square_window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindowLongPtrW(settings_window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  }
  DestroyWindow(bar);
  square->Destroy();
  settings->Destroy();
}

// Moved to a monitor of another scaling: the window takes the rectangle
// the system suggests, its controls and their texts scale with it, and in
// the program's terms nothing changed size.
TEST_F(Win32Gui, ScalingChangeTakesTheSuggestedRectangleAndScalesTheControls) {
  dlg_->SetFont("8.Arial");
  auto label = platform::gui::Static::Create(*dlg_, {10, 10}, {100, 20}, {});
  HWND window = H(gt::IdOf(*dlg_));
  HWND control = H(gt::IdOf(*label));
  // Every step is scaled from this first rectangle and not from the one before, so rounding does
  // not add up.
  const RECT at_96 = WindowRectOf(*dlg_);
  const int width_96 = at_96.right - at_96.left;
  const int height_96 = at_96.bottom - at_96.top;
  struct Case {
    UINT dpi;
    POINT where;
  };
  // Goes up through three scales and then back to 96, which shows that the controls also shrink to
  // their first size.
  const Case cases[] = {{144, {300, 200}}, {192, {40, 30}}, {240, {500, 60}}, {96, {20, 20}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    RECT suggested{c.where.x, c.where.y, c.where.x + MulDiv(width_96, c.dpi, 96),
                   c.where.y + MulDiv(height_96, c.dpi, 96)};
    // The system passes the new DPI for both axes and a pointer to its suggestion. The local
    // rectangle can be used because SendMessageW returns only after the message is handled.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(WindowRectOf(*dlg_), suggested);

    RECT client;
    GetClientRect(window, &client);
    const gt::PixelRect placed = gt::ClientRect(gt::IdOf(*label));
    // The label's lower edge is 10 above the bottom and it is 20 high, so its top lies 30 above
    // the bottom. At 144 DPI that makes 45 pixels, with a left edge of 15 and a size of 150 x 30.
    EXPECT_EQ(placed, (gt::PixelRect{MulDiv(10, c.dpi, 96), client.bottom - MulDiv(30, c.dpi, 96),
                                     MulDiv(100, c.dpi, 96), MulDiv(20, c.dpi, 96)}));
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW logical{};
    ASSERT_NE(GetObjectW(font, sizeof logical, &logical), 0);
    // At 144 DPI, 8 points are exactly 16 pixels. A font left at the old scale would still have
    // -11.
    EXPECT_EQ(logical.lfHeight, -MulDiv(8, c.dpi, 72));

    const platform::gui::Rect bounds = dlg_->Bounds();
    // Back in the program's units the size is the old one; the 1 allows for rounding to whole
    // pixels on the way.
    EXPECT_NEAR(bounds.size.width, 496, 1);
    EXPECT_NEAR(bounds.size.height, 278, 1);
    EXPECT_NEAR(label->Bounds().size.width, 100, 1);
  }
}

}  // namespace
