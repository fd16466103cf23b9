// Close and quit requests, mouse presses, nested loops, modality, focus and
// the message box.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::GuiTest;
using kovalo::testing::PumpUntil;
using kovalo::testing::RunUntilExited;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::ModalLoop;
namespace gt = platform::gui::testing;

// These tests play the part of the system and the user: they send close, quit and mouse events
// through gt and watch callbacks and window state. Effects that arrive later are awaited with
// PumpUntil. A call that runs its own loop blocks, so whatever is to end it is scheduled with
// RunLater or requested beforehand. Tests destroy their dialogs at the end, which matters because
// quit requests go to whichever dialog with a callback is newest.
class Events : public GuiTest {};

TEST_F(Events, CloseRequestCallsBackAndTheWindowStays) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  int closes = 0;
  dlg->OnClose([&] { ++closes; });
  dlg->Show();
  const gt::NativeId window = gt::IdOf(*dlg);
  // False means the window did not close. The callback is a notice, and taking the window down is
  // left to the program.
  EXPECT_FALSE(gt::RequestClose(window));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(gt::IsShown(window));
  EXPECT_TRUE(dlg->Exists());
  EXPECT_TRUE(dlg->IsVisible());
  dlg->Destroy();
}

// The platform's usual closing must be held back even when nobody listens, so the request still
// answers false.
TEST_F(Events, CloseRequestWithoutCallbackChangesNothing) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  dlg->Show();
  EXPECT_FALSE(gt::RequestClose(gt::IdOf(*dlg)));
  EXPECT_TRUE(gt::IsShown(gt::IdOf(*dlg)));
  dlg->Destroy();
}

TEST_F(Events, MouseDownOnDialogOrItsTextButNotTheMiddleButton) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  int presses = 0;
  dlg->OnMouseDown([&] { ++presses; });
  platform::gui::StaticSettings s;
  s.caption = "Zeile";
  auto label = platform::gui::Static::Create(*dlg, {10, 10}, {100, 20}, s);
  dlg->Show();
  const gt::NativeId window = gt::IdOf(*dlg);
  struct Case {
    gt::MouseButton button;
    int counted;
  };
  const Case cases[] = {
      {gt::MouseButton::Left, 1},
      {gt::MouseButton::Right, 1},
      {gt::MouseButton::Middle, 0},
  };
  for (const Case& c : cases) {
    presses = 0;
    // The point (2, 2) is clear of the label, whose left edge is at x = 10, so this press lands on
    // the dialog itself.
    gt::PressMouse(window, c.button, 2, 2);
    EXPECT_EQ(presses, c.counted) << static_cast<int>(c.button);
  }
  // A press on a text line reaches the dialog underneath.
  presses = 0;
  // The label's rectangle is in client pixels with y downwards, unlike the position given to
  // Create, so it can be used directly as a mouse position. With x = 10 and a width of 100 the
  // press goes to x = 60.
  const gt::PixelRect on_label = gt::ClientRect(gt::IdOf(*label));
  gt::PressMouse(window, gt::MouseButton::Left, on_label.x + on_label.width / 2,
                 on_label.y + on_label.height / 2);
  EXPECT_EQ(presses, 1);
  dlg->Destroy();
}

TEST_F(Events, ModalLoopRunsUntilExit) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  auto button = platform::gui::PushButton::Create(*dlg, {0, 0}, {100, 32}, {});
  ModalLoop loop;
  bool exited = false;
  button->OnActivate([&] {
    exited = true;
    loop.Exit();
  });
  dlg->Show();
  const gt::NativeId target = gt::IdOf(*button);
  // Has to be scheduled before the loop starts, because the next call does not return until the
  // loop has ended.
  gt::RunLater(std::chrono::milliseconds(10), [target] { gt::Click(target); });
  EXPECT_TRUE(RunUntilExited(loop));
  EXPECT_TRUE(exited);
  dlg->Destroy();
}

TEST_F(Events, ModalLoopExitBeforeRunReturnsAtOnce) {
  ModalLoop loop;
  // The exit is remembered, so a loop started afterwards must not wait for a second one.
  loop.Exit();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunUntilExited(loop));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Events, ModalLoopCarriesOutOperationsFromOtherThreads) {
  // The configuration window's loop must keep the square's colour changes
  // from the timer's thread flowing.
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  dlg->Show();
  const gt::NativeId window = gt::IdOf(*dlg);
  ModalLoop loop;
  std::thread worker([&] {
    dlg->SetBackground(7);
    dlg->SetBackground(4);
  });
  // The worker is joined before the loop runs, so SetBackground must queue its work and return. If
  // it waited for this thread to carry it out, the test would hang here.
  worker.join();
  // Read the window without carrying out the queue: only the loop may have
  // done it.
  std::function<void()> poll = [&] {
    // Green is the colour expected after the second call, so the loop must have carried out the
    // queue up to its end, in order.
    if (gt::BackgroundOf(window, false) == gt::Rgb{0, 255, 0}) {
      loop.Exit();
    } else {
      gt::RunLater(std::chrono::milliseconds(5), poll);
    }
  };
  gt::RunLater(std::chrono::milliseconds(5), poll);
  EXPECT_TRUE(RunUntilExited(loop));
  // The poll refers to local variables, so one still scheduled must run before the test returns.
  // The condition is never true, which makes this pump for the full 20 milliseconds.
  PumpUntil([] { return false; }, std::chrono::milliseconds(20));  // lets a last poll go
  dlg->Destroy();
}

TEST_F(Events, SetModalBlocksTheOtherWindowsUntilModelessAgain) {
  auto other = Dialog::Create(nullptr, {300, 10}, {200, 100}, DialogSettings{});
  other->Show();
  auto dlg = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  dlg->Show();
  dlg->SetModal(true);
  EXPECT_TRUE(gt::IsShown(gt::IdOf(*dlg)));
  EXPECT_TRUE(gt::TakesInput(gt::IdOf(*dlg)));
  // The other window is not a parent of the modal one, so the block has to cover unrelated windows
  // too.
  EXPECT_FALSE(gt::TakesInput(gt::IdOf(*other)));
  dlg->SetModal(false);
  // Leaving the modal state must not hide the window as a side effect.
  EXPECT_TRUE(gt::IsShown(gt::IdOf(*dlg)));
  EXPECT_TRUE(gt::TakesInput(gt::IdOf(*other)));
  dlg->Destroy();
  other->Destroy();
}

TEST_F(Events, FocusGoesToTheDialogAndComesBack) {
  auto first = Dialog::Create(nullptr, {10, 10}, {200, 100}, DialogSettings{});
  auto first_field = platform::gui::Sle::Create(*first, {0, 0}, {100, 20}, {});
  first->Show();
  auto first_focus = platform::gui::SetAppFocus(*first);
  ASSERT_TRUE(PumpUntil([&] { return gt::FocusedControl() == gt::IdOf(*first_field); }));

  auto second = Dialog::Create(first.get(), {50, 50}, {200, 100}, DialogSettings{});
  auto second_field = platform::gui::Sle::Create(*second, {0, 0}, {100, 20}, {});
  second->Show();
  // The result remembers where the focus was, here the first dialog's field, so it has to be taken
  // while that field still has it.
  auto saved = platform::gui::SetAppFocus(*second);
  ASSERT_TRUE(PumpUntil([&] { return gt::FocusedControl() == gt::IdOf(*second_field); }));
  // Destroyed first, so that Restore() gives the focus back with the second window already gone.
  second->Destroy();
  saved.Restore();
  EXPECT_TRUE(PumpUntil([&] { return gt::FocusedControl() == gt::IdOf(*first_field); }));
  first->Destroy();
}

TEST_F(Events, MessageBoxShowsTextTitleAndOneOkButton) {
  gt::MessageBoxInfo seen;
  bool confirmed = false;
  int looks = 0;
  // Looks again until the box is there; the box's own loop runs this.
  std::function<void()> look = [&] {
    // Read before confirming, because the box closes then and its text, title and buttons are no
    // longer there to look at.
    seen = gt::ShownMessageBox();
    if (seen.shown) {
      confirmed = gt::ConfirmMessageBox();
    } else if (++looks < 500) {
      gt::RunLater(std::chrono::milliseconds(10), look);
    }
  };
  // Scheduled first, since ShowMessageBox blocks until the box has been confirmed.
  gt::RunLater(std::chrono::milliseconds(20), look);
  platform::gui::ShowMessageBox("Das Programm kann nur ein mal gestartet werden.",
                                std::string("Der Kovalo Agent l\xE4uft bereits!"));
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(seen.text, "Das Programm kann nur ein mal gestartet werden.");
  EXPECT_EQ(seen.title, "Der Kovalo Agent l\xC3\xA4uft bereits!");
  EXPECT_EQ(seen.buttons, 1);
}

TEST_F(Events, EndRequestsReachTheNewestDialogWithAQuitCallback) {
  auto main_window = Dialog::Create(nullptr, {10, 10}, {12, 12}, DialogSettings{});
  auto config = Dialog::Create(main_window.get(), {50, 50}, {496, 278}, DialogSettings{});
  auto box = Dialog::Create(nullptr, {50, 50}, {120, 65}, DialogSettings{});  // none of its own
  std::vector<std::string> calls;
  main_window->OnQuit([&] { calls.push_back("main"); });
  config->OnQuit([&] { calls.push_back("config"); });
  // The newest dialog is the box, but it has no quit callback and is passed over. The request goes
  // to the configuration window and stops there: "main" must not appear as well. None of the three
  // has been shown, so visibility plays no part.
  gt::AskToEnd(gt::EndRequest::Terminate);
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  EXPECT_EQ(calls, std::vector<std::string>{"config"});

  // Once the newest one is gone, the next request goes to the older.
  config->Destroy();
  for (gt::EndRequest request : {gt::EndRequest::Interrupt, gt::EndRequest::SessionEnd}) {
    SCOPED_TRACE(static_cast<int>(request));
    calls.clear();
    gt::AskToEnd(request);
    ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"main"});
  }
  box->Destroy();
  main_window->Destroy();
}

TEST_F(Events, SessionEndBecomesAQuitRequestAndClosesNoWindow) {
  auto dlg = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
  int quits = 0;
  int closes = 0;
  dlg->OnQuit([&] { ++quits; });
  dlg->OnClose([&] { ++closes; });
  dlg->Show();
  gt::AskToEnd(gt::EndRequest::SessionEnd);
  ASSERT_TRUE(PumpUntil([&] { return quits > 0; }));
  // Gives a second quit or a stray close time to arrive. Without this wait the count of 1 would
  // only show that at least one came.
  PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(gt::IsShown(gt::IdOf(*dlg)));
  dlg->Destroy();
}

TEST_F(Events, QuitRequestWithoutCallbackEndsTheEventLoop) {
  auto plain = Dialog::Create(nullptr, {10, 10}, {100, 100}, DialogSettings{});
  plain->Show();
  gt::RunLater(std::chrono::milliseconds(10), [] { gt::AskToEnd(gt::EndRequest::Terminate); });
  auto timed_out = std::make_shared<bool>(false);
  auto running = std::make_shared<bool>(true);
  // A guard against a loop that never ends. It may still be pending when the test has returned, so
  // it holds shared flags by value and not references to locals.
  gt::RunLater(std::chrono::seconds(5), [timed_out, running] {
    // Once the loop has returned there is nothing left to guard, and ending the event loop now
    // could stop one that a later test is running.
    if (!*running) return;
    *timed_out = true;
    gt::EndEventLoop();
  });
  platform::gui::RunEventLoop();
  *running = false;
  EXPECT_FALSE(*timed_out);
  plain->Destroy();
}

}  // namespace
