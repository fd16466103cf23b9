// The Win32 window toolkit's own side: system colours from the desktop,
// window styles, fonts at the window's resolution, the session's end, the
// console's control events, and the program's icon and string table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::DialogTest;
using kovalo::testing::GuiTest;
using kovalo::testing::PumpUntil;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
namespace gt = platform::gui::testing;
namespace colour = platform::gui::colour;

HWND H(gt::NativeId id) {
  return reinterpret_cast<HWND>(id);
}

// Tests run side by side in one Wine session, and FindWindowExW sees every
// process's windows: take the one of this process.
HWND OwnWindow(HWND parent, const wchar_t* cls) {
  for (HWND w = FindWindowExW(parent, nullptr, cls, nullptr); w != nullptr;
       w = FindWindowExW(parent, w, cls, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

gt::Rgb RgbOf(COLORREF c) {
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

class Win32Gui : public DialogTest {};

TEST_F(Win32Gui, SystemColoursAreTheDesktopsOwn) {
  struct Case {
    int code;
    int system;
  };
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
    EXPECT_EQ(gt::BackgroundOf(gt::IdOf(*dlg_)), RgbOf(GetSysColor(c.system)));
  }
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
    EXPECT_EQ(style & c.style_clear, 0);
    EXPECT_EQ(ex & c.ex_set, c.ex_set);
    EXPECT_EQ(ex & c.ex_clear, 0);
    d->Destroy();
  }
}

TEST_F(Win32Gui, WindowsWithoutTitleBarAppearWithoutTakingTheFocus) {
  auto field = platform::gui::Sle::Create(*dlg_, {10, 10}, {100, 20}, {});
  auto focus = platform::gui::SetAppFocus(*dlg_);
  ASSERT_TRUE(PumpUntil([&] { return gt::FocusedControl() == gt::IdOf(*field); }));
  DialogSettings box;
  box.title_bar = false;
  box.always_on_top = true;
  auto popup = Dialog::Create(nullptr, {300, 300}, {120, 65}, box);
  popup->Show();
  EXPECT_TRUE(gt::IsShown(gt::IdOf(*popup)));
  EXPECT_EQ(gt::FocusedControl(), gt::IdOf(*field));
  EXPECT_EQ(GetActiveWindow(), H(gt::IdOf(*dlg_)));
  popup->Destroy();
}

TEST_F(Win32Gui, FontsTakeTheirPointSizeAtTheWindowsResolution) {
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
  EXPECT_EQ(SendMessageW(session, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(session, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // cancelled after all
  gt::Settle();
  EXPECT_EQ(quits, 0);
  SendMessageW(session, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  // Within the message: the system may end the process once it returns.
  EXPECT_EQ(quits, 1);
}

TEST_F(Win32Gui, OperationsOfOtherThreadsArriveThroughAMessageOnlyWindow) {
  HWND queue = OwnWindow(HWND_MESSAGE, L"KovaloQueue");
  ASSERT_NE(queue, nullptr);
  const gt::NativeId window = gt::IdOf(*dlg_);
  std::thread worker([&] { dlg_->SetBackground(colour::kGreen); });
  worker.join();
  EXPECT_NE(gt::BackgroundOf(window, false), (gt::Rgb{0, 255, 0}));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, queue, 0, 0, PM_NOREMOVE)) << "a message is waiting for it";
  EXPECT_TRUE(PumpUntil([&] { return gt::BackgroundOf(window, false) == gt::Rgb{0, 255, 0}; }));
}

TEST_F(Win32Gui, ProgramIconAndVersionTextComeFromTheResources) {
  EXPECT_EQ(platform::gui::LoadResourceText(3002), std::optional<std::string>("1.0.5"));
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
  GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  d->Destroy();
}

}  // namespace
