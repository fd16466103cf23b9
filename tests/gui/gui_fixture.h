// Shared by the window-toolkit tests: one toolkit per test process, the real
// windows reached through the backend's test access, and event pumping with
// a limit instead of fixed sleeps.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/test_access.h"
#include "tests/support/toolkit.h"

namespace kovalo::testing {

namespace gt = platform::gui::testing;

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartToolkit(); }
  void TearDown() override { gt::Settle(); }
};

// A shown dialog for each test, destroyed afterwards.
class DialogTest : public GuiTest {
 protected:
  void SetUp() override {
    dlg_ = platform::gui::Dialog::Create(nullptr, {20, 20}, {496, 278},
                                         platform::gui::DialogSettings{});
    dlg_->Show();
  }
  void TearDown() override {
    dlg_->Destroy();
    GuiTest::TearDown();
  }
  std::shared_ptr<platform::gui::Dialog> dlg_;
};

// Runs a nested loop that something else is expected to end; gives up after
// five seconds. True when it ended in time.
inline bool RunUntilExited(platform::gui::ModalLoop& loop) {
  auto timed_out = std::make_shared<bool>(false);
  auto running = std::make_shared<bool>(true);
  gt::RunLater(std::chrono::seconds(5), [&loop, timed_out, running] {
    if (!*running) return;
    *timed_out = true;
    loop.Exit();
  });
  loop.Run();
  *running = false;
  return !*timed_out;
}

}  // namespace kovalo::testing
