// Window operations asked from a worker thread: carried out on the GUI
// thread in the asked order, and the worker never waits for it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QThread>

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
using platform::gui::qt::WidgetOf;

class Threads : public GuiTest {};

QColor BackgroundOf(const Dialog& dlg) {
  return WidgetOf(dlg)->palette().color(QPalette::Window);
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

  // Nothing was done on the worker's thread itself...
  int labels_before = 0;
  for (QWidget* w : QApplication::allWidgets()) {
    if (qobject_cast<QLabel*>(w) != nullptr) ++labels_before;
  }
  EXPECT_EQ(labels_before, 0);
  // ...and the GUI thread carries it all out once it gets to its events.
  ASSERT_TRUE(PumpUntil([&] { return WidgetOf(*labels.back()) != nullptr; }));
  QWidget* window = WidgetOf(*dlg);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(BackgroundOf(*dlg), QColor(0, 255, 255));
  for (int i = 0; i < 50; ++i) {
    auto* label = qobject_cast<QLabel*>(WidgetOf(*labels[i]));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::number(i));
    EXPECT_EQ(label->thread(), QThread::currentThread());
  }
  // Created in the asked order: the focus/child order follows it.
  const QObjectList children = window->children();
  std::vector<QString> order;
  for (QObject* child : children) {
    if (auto* label = qobject_cast<QLabel*>(child)) order.push_back(label->text());
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], QString::number(i));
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
  EXPECT_EQ(BackgroundOf(*dlg), QColor(0, 255, 0));
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(BackgroundOf(*dlg), QColor(0, 255, 0));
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
  platform::gui::FlushQueuedOperations();
  EXPECT_EQ(WidgetOf(*dlg), nullptr);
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
  ASSERT_TRUE(PumpUntil([&] { return WidgetOf(*second) != nullptr; }));
  kovalo::testing::RunDeferredDeletes();
  EXPECT_EQ(WidgetOf(*first), nullptr);
  EXPECT_TRUE(WidgetOf(*second)->isVisible());
  second->Destroy();
}

TEST_F(Threads, DroppingTheLastProxyTakesTheWindowDown) {
  QPointer<QWidget> widget;
  {
    auto dlg = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
    dlg->Show();
    widget = WidgetOf(*dlg);
    ASSERT_FALSE(widget.isNull());
    std::thread worker([d = std::move(dlg)]() mutable { d.reset(); });
    worker.join();
  }
  ASSERT_TRUE(PumpUntil([&] {
    kovalo::testing::RunDeferredDeletes();
    return widget.isNull();
  }));
}

}  // namespace
