// A full-screen window on a real X server, made here as any other program
// would make it, and what the busy check reads of it: with a window manager
// that names the active window, that window's full-screen state; without
// one, the top-most shown window of another program covering the screen.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/user_busy.h"
#include "platform/qt/x11_full_screen.h"
#include "platform/qt/xcb_reply.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/toolkit.h"
#include "tests/support/xvfb.h"

namespace {

using platform::gui::common::PixelRect;
using platform::gui::qt::FullScreenOnPrimary;

constexpr PixelRect kPrimary{0, 0, 1920, 1080};
constexpr PixelRect kWhole = kPrimary;
constexpr PixelRect kSmall{100, 100, 800, 600};

struct XWindow {
  PixelRect rect;
  bool mapped = true;
  bool override_redirect = false;
  bool own = false;           // _NET_WM_PID of this test
  bool full_screen = false;   // _NET_WM_STATE_FULLSCREEN
  bool desktop_type = false;  // _NET_WM_WINDOW_TYPE_DESKTOP
  bool active = false;        // _NET_ACTIVE_WINDOW on the root names it
};

class FullScreenX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<kovalo::testing::Xvfb>();
    if (!server_->Running()) return;
    connection_ = xcb_connect(server_->Display().c_str(), nullptr);
  }
  static void TearDownTestSuite() {
    if (connection_ != nullptr) xcb_disconnect(connection_);
    connection_ = nullptr;
    server_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(server_->Running());
    ASSERT_NE(connection_, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }

  xcb_atom_t Atom(const char* name) { return platform::gui::qt::AtomNamed(connection_, name); }
  void SetAtoms(xcb_window_t w, const char* property, xcb_atom_t type,
                const std::vector<uint32_t>& values) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, w, Atom(property), type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
  }

  // Creates the windows bottom to top, asks, and takes them away again.
  bool Busy(const std::vector<XWindow>& windows) {
    std::vector<xcb_window_t> made;
    for (const XWindow& wanted : windows) {
      const xcb_window_t w = xcb_generate_id(connection_);
      const uint32_t values[] = {wanted.override_redirect ? 1u : 0u};
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_,
                        static_cast<int16_t>(wanted.rect.x), static_cast<int16_t>(wanted.rect.y),
                        static_cast<uint16_t>(wanted.rect.width),
                        static_cast<uint16_t>(wanted.rect.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
      SetAtoms(w, "_NET_WM_PID", XCB_ATOM_CARDINAL,
               {wanted.own ? static_cast<uint32_t>(::getpid()) : 4242u});
      if (wanted.full_screen) {
        SetAtoms(w, "_NET_WM_STATE", XCB_ATOM_ATOM,
                 {Atom("_NET_WM_STATE_ABOVE"), Atom("_NET_WM_STATE_FULLSCREEN")});
      }
      if (wanted.desktop_type) {
        SetAtoms(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {Atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
      }
      if (wanted.active) SetAtoms(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {w});
      if (wanted.mapped) xcb_map_window(connection_, w);
      made.push_back(w);
    }
    // Asked on the same connection: the server has carried out all of the
    // above before it answers.
    const bool busy =
        FullScreenOnPrimary(connection_, root_, kPrimary, static_cast<uint32_t>(::getpid()));
    for (const xcb_window_t w : made) xcb_destroy_window(connection_, w);
    xcb_delete_property(connection_, root_, Atom("_NET_ACTIVE_WINDOW"));
    xcb_flush(connection_);
    return busy;
  }

  static std::unique_ptr<kovalo::testing::Xvfb> server_;
  static xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

std::unique_ptr<kovalo::testing::Xvfb> FullScreenX11::server_;
xcb_connection_t* FullScreenX11::connection_ = nullptr;

TEST_F(FullScreenX11, WithoutAWindowManagerTheTopMostCoveringWindowCounts) {
  struct Case {
    const char* what;
    std::vector<XWindow> windows;  // bottom to top
    bool busy;
  };
  const Case cases[] = {
      {"nothing shown", {}, false},
      {"another program's window covers the screen", {{kWhole}}, true},
      {"larger than the screen", {{{-10, -10, 1940, 1100}}}, true},
      {"the same window not shown", {{kWhole, false}}, false},
      {"a window of 800 x 600", {{kSmall}}, false},
      {"one pixel short", {{{0, 0, 1920, 1079}}}, false},
      {"a small window of another program above it", {{kWhole}, {kSmall}}, false},
      {"the agent's own windows above it are looked past",
       {{kWhole}, {{1908, 0, 12, 12}, true, false, true}},
       true},
      {"the agent's own covering window is no presentation", {{kWhole, true, false, true}}, false},
      {"a tooltip above it is looked past", {{kWhole}, {kSmall, true, true}}, true},
      {"a covering override-redirect window (a screen saver)", {{kWhole, true, true}}, true},
      {"a desktop background", {{kWhole, true, false, false, false, true}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Busy(c.windows), c.busy);
  }
}

TEST_F(FullScreenX11, WithAWindowManagerTheActiveWindowsStateCounts) {
  XWindow full_screen_active{kWhole};
  full_screen_active.full_screen = true;
  full_screen_active.active = true;
  XWindow covering_active{kWhole};  // maximised, say, but not full-screen
  covering_active.active = true;
  XWindow small_full_screen_active{kSmall};
  small_full_screen_active.full_screen = true;
  small_full_screen_active.active = true;
  XWindow small_active{kSmall};
  small_active.active = true;
  XWindow full_screen_inactive{kWhole};
  full_screen_inactive.full_screen = true;

  struct Case {
    const char* what;
    std::vector<XWindow> windows;
    bool busy;
  };
  const Case cases[] = {
      {"the active window is full-screen", {full_screen_active}, true},
      {"the active window covers the screen without the state", {covering_active}, false},
      {"full-screen on another screen than the primary", {small_full_screen_active}, false},
      {"the user works in another window beside a full-screen one",
       {full_screen_inactive, small_active},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Busy(c.windows), c.busy);
  }
}

constexpr const char* kAskVariable = "KOVALO_BUSY_ASK";

// The child's part: a program with the toolkit on the X server, one window
// of its own covering the whole screen. Each time the ask file holds the
// next number it asks, from another thread as the timer does, and writes
// "N busy" or "N free" to the answer file; "0 ready" once its window shows.
// It ends when the ask file says "end".
TEST(FullScreenQtScene, Answer) {
  const char* ask = std::getenv(kAskVariable);
  if (ask == nullptr) GTEST_SKIP() << "runs only as the child of FullScreenQt";
  using kovalo::testing::ReadBytes;
  const std::string answer = std::string(ask) + ".answer";
  auto tell = [&answer](const std::string& text) {
    kovalo::testing::WriteBytes(answer + ".new", text);
    std::rename((answer + ".new").c_str(), answer.c_str());
  };
  kovalo::testing::StartToolkit();
  platform::gui::DialogSettings s;
  s.title_bar = false;
  s.task_list = false;
  auto own = platform::gui::Dialog::Create(nullptr, {0, 0}, platform::gui::DesktopSize(), s);
  own->Show();
  namespace gt = platform::gui::testing;
  ASSERT_TRUE(kovalo::testing::PumpUntil([&] { return gt::IsShown(gt::IdOf(*own)); }));
  tell("0 ready");
  for (int n = 1;; ++n) {
    const std::string next = std::to_string(n);
    const bool asked = kovalo::testing::PumpUntil(
        [&] { return ReadBytes(ask) == next || ReadBytes(ask) == "end"; },
        std::chrono::seconds(60));
    if (!asked || ReadBytes(ask) == "end") break;
    const bool busy =
        std::async(std::launch::async, [] { return platform::gui::UserIsBusy(); }).get();
    tell(next + (busy ? " busy" : " free"));
  }
}

// Through the toolkit's own X connection: another program's window covering
// the screen holds the box, the program's own does not.
TEST(FullScreenQt, TheToolkitSeesAnotherProgramCoverTheScreen) {
  if (std::getenv(kAskVariable) != nullptr) GTEST_SKIP() << "child run";
  using kovalo::testing::ReadBytes;
  kovalo::testing::Xvfb server;
  ASSERT_TRUE(server.Running());
  kovalo::testing::TempFolder folder;
  const std::string ask = folder.File("ask");
  const std::string answer = ask + ".answer";

  kovalo::testing::ChildLaunch launch;
  launch.program = "/proc/self/exe";
  launch.args = {"--gtest_filter=FullScreenQtScene.Answer"};
  launch.env = {{"DISPLAY", server.Display()}, {"QT_QPA_PLATFORM", "xcb"}, {kAskVariable, ask}};
  launch.stderr_path = folder.File("child.err");
  kovalo::testing::ChildProcess child;
  ASSERT_TRUE(child.Start(launch));
  auto await = [&](const std::string& wanted) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadBytes(answer) != wanted && child.Running() &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ReadBytes(answer);
  };
  int asked = 0;
  auto ask_child = [&] {
    ++asked;
    kovalo::testing::WriteBytes(ask + ".new", std::to_string(asked));
    std::rename((ask + ".new").c_str(), ask.c_str());
  };
  ASSERT_EQ(await("0 ready"), "0 ready") << ReadBytes(folder.File("child.err"));

  ask_child();
  EXPECT_EQ(await("1 free"), "1 free") << "its own window is no presentation";

  xcb_connection_t* c = xcb_connect(server.Display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_window_t player = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, player, root, 0, 0, 1920, 1080, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_map_window(c, player);
  // A round trip: the server has mapped it before the child asks.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  ask_child();
  EXPECT_EQ(await("2 busy"), "2 busy");

  xcb_unmap_window(c, player);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  ask_child();
  EXPECT_EQ(await("3 free"), "3 free") << "the presentation is over";
  xcb_disconnect(c);
  kovalo::testing::WriteBytes(ask, "end");
  EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0);
}

}  // namespace
