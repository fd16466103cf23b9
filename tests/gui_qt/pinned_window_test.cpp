// A pinned window on a real X server carries what lets a compositor that
// places windows itself leave it where it was put: no WM_TRANSIENT_FOR (a
// tool window without an owner is transient for a hidden window of Qt's,
// which such a compositor shows nowhere), a position of its own, no entry
// in the task list or pager, no keyboard focus. Shown by this same program
// started again as a child on a private display, read with xprop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scene_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace {

using namespace platform::gui;
using kovalo::testing::PumpUntil;

constexpr const char* kChildVariable = "KOVALO_PINNED_READY";

TEST(PinnedScene, Show) {
  const char* ready = std::getenv(kChildVariable);
  if (ready == nullptr) GTEST_SKIP() << "runs only as the child of PinnedWindow";
  kovalo::testing::StartToolkit();
  DialogSettings settings;
  settings.task_list = false;
  settings.title_bar = false;
  settings.always_on_top = true;
  settings.pinned = true;
  auto square = Dialog::Create(nullptr, {1908, 1068}, {12, 12}, settings);
  square->SetBackground(colour::kCyan);
  square->Show();
  PumpUntil([] { return false; }, std::chrono::milliseconds(500));
  std::ofstream(ready) << "ready\n";
  PumpUntil([] { return false; }, std::chrono::seconds(30));
}

std::string RunOn(const std::string& display, const std::string& command) {
  std::string out;
  if (FILE* p = popen(("DISPLAY=" + display + " " + command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(PinnedWindow, HintsLetTheDesktopLeaveItWherePut) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "child run";
  kovalo::testing::Xvfb server;
  ASSERT_TRUE(server.Running());
  kovalo::testing::TempFolder folder;
  const std::string ready = folder.File("ready");
  kovalo::testing::ChildProcess child;
  ASSERT_TRUE(kovalo::testing::StartScene(child, server.Display(), "PinnedScene.Show",
                                          kChildVariable, ready, folder.File("child.err")));
  ASSERT_TRUE(kovalo::testing::AwaitSceneFile(child, ready))
      << kovalo::testing::ReadBytes(folder.File("child.err"));

  // The 12 x 12 window in the top right-hand corner.
  const std::string tree = RunOn(server.Display(), "xwininfo -root -tree");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(tree, match, std::regex("(0x[0-9a-f]+) .* 12x12\\+1908\\+0")))
      << tree;
  const std::string props = RunOn(server.Display(), "xprop -id " + match[1].str());
  child.Stop();

  EXPECT_EQ(props.find("WM_TRANSIENT_FOR(WINDOW)"), std::string::npos) << props;
  EXPECT_NE(props.find("user specified location: 1908, 0"), std::string::npos) << props;
  for (const char* state :
       {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"}) {
    EXPECT_NE(props.find(state), std::string::npos) << state << "\n" << props;
  }
  EXPECT_NE(props.find("Client accepts input or input focus: False"), std::string::npos) << props;
}

}  // namespace
