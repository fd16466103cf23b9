// Window operations asked from a worker thread: carried out on the GUI
// thread in the asked order, and the worker never waits for it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::GuiTest;
using kovalo::testing::PumpUntil;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::Static;
using platform::gui::StaticSettings;
namespace gt = platform::gui::testing;

class Threads : public GuiTest {};

gt::Rgb BackgroundOf(const Dialog& dlg) {
  return gt::BackgroundOf(gt::IdOf(dlg));
}

TEST_F(Threads, WorkerNeverWaitsWhileTheGuiThreadIsBusy) {
  std::shared_ptr<Dialog> dlg;
  std::vector<std::shared_ptr<Static>> labels;
  std::atomic<bool> worker_done{false};
  bool exists_seen = false;
  bool visible_seen = false;
  std::thread worker([&] {
    dlg = Dialog::Create(nullptr, {10, 10}, {300, 200}, DialogSettings{});
    exists_seen = dlg->Exists();
    dlg->Show();
    visible_seen = dlg->IsVisible();
    dlg->SetBackground(3);
    for (int i = 0; i < 50; ++i) {
      StaticSettings s;
      s.caption = std::to_string(i);
      labels.push_back(Static::Create(*dlg, {0, i * 2.0}, {40, 20}, s));
    }
    dlg->SetBackground(5);
    worker_done = true;
  });
  // Busy: no event processed here while the worker runs.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!worker_done && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool finished_while_busy = worker_done.load();
  worker.join();
  ASSERT_TRUE(finished_while_busy);
  EXPECT_TRUE(exists_seen);
  EXPECT_TRUE(visible_seen);

  // Nothing was done on the worker's thread itself: the GUI thread has not
  // looked at its events yet, so no window exists...
  EXPECT_TRUE(gt::ShownWindows(false).empty());
  // ...and it carries it all out once it gets to them.
  ASSERT_TRUE(PumpUntil([&] { return !gt::ShownWindows(false).empty(); }));
  const gt::NativeId window = gt::IdOf(*dlg);
  EXPECT_TRUE(gt::IsShown(window));
  EXPECT_EQ(BackgroundOf(*dlg), (gt::Rgb{0, 255, 255}));
  // Created in the asked order.
  const std::vector<gt::NativeId> children = gt::ControlsOf(window);
  ASSERT_EQ(children.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(children[i], gt::IdOf(*labels[i]));
    EXPECT_EQ(gt::TextOf(children[i]), std::to_string(i));
  }
  dlg->Destroy();
}

TEST_F(Threads, GuiThreadOperationRunsAfterThoseAskedBeforeIt) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {300, 200}, DialogSettings{});
  dlg->Show();
  std::thread worker([&] { dlg->SetBackground(3); });
  worker.join();
  // The worker's colour is still queued; this one was asked later and must
  // win, so it cannot simply run ahead of the queue.
  dlg->SetBackground(4);
  EXPECT_EQ(gt::BackgroundOf(gt::IdOf(*dlg), false), (gt::Rgb{0, 255, 0}));
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(BackgroundOf(*dlg), (gt::Rgb{0, 255, 0}));
  dlg->Destroy();
}

TEST_F(Threads, StateAnswersFromWhatWasAskedOnAnyThread) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
  struct Step {
    std::function<void()> ask;
    bool exists;
    bool visible;
  };
  const Step steps[] = {
      {[&] { dlg->Show(); }, true, true},   {[&] { dlg->Hide(); }, true, false},
      {[&] { dlg->Show(); }, true, true},   {[&] { dlg->Destroy(); }, false, false},
      {[&] { dlg->Show(); }, false, false},  // too late
  };
  for (const Step& step : steps) {
    bool exists = false;
    bool visible = false;
    std::thread worker([&] {
      step.ask();
      exists = dlg->Exists();
      visible = dlg->IsVisible();
    });
    worker.join();
    EXPECT_EQ(exists, step.exists);
    EXPECT_EQ(visible, step.visible);
  }
  EXPECT_EQ(gt::IdOf(*dlg), 0u);
}

TEST_F(Threads, DestroyAndRecreateFromTheWorkerLeavesOnlyTheNewWindow) {
  // The notification box pattern: close the old box, open a new one, from
  // the timer's thread.
  std::shared_ptr<Dialog> first;
  std::shared_ptr<Dialog> second;
  std::thread worker([&] {
    first = Dialog::Create(nullptr, {10, 10}, {120, 65}, DialogSettings{});
    first->Show();
    first->Destroy();
    second = Dialog::Create(nullptr, {10, 10}, {120, 65}, DialogSettings{});
    second->Show();
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return gt::ShownWindows().size() == 1; }));
  gt::Settle();
  EXPECT_EQ(gt::IdOf(*first), 0u);
  EXPECT_EQ(gt::ShownWindows(), std::vector<gt::NativeId>{gt::IdOf(*second)});
  second->Destroy();
}

TEST_F(Threads, DroppingTheLastProxyTakesTheWindowDown) {
  {
    auto dlg = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
    dlg->Show();
    ASSERT_EQ(gt::ShownWindows().size(), 1u);
    std::thread worker([d = std::move(dlg)]() mutable { d.reset(); });
    worker.join();
  }
  EXPECT_TRUE(PumpUntil([&] {
    gt::Settle();
    return gt::ShownWindows().empty();
  }));
}

}  // namespace
