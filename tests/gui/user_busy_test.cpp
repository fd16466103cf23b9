// The busy check on a desktop where nobody presents: the box is not held.
// It is asked from the timer's thread, so it is asked from one here too.
#include <gtest/gtest.h>

#include <future>

#include "platform/gui/user_busy.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::GuiTest;

class UserBusy : public GuiTest {};

TEST_F(UserBusy, AnIdleDesktopHoldsNothing) {
  EXPECT_FALSE(platform::gui::UserIsBusy());
  // From another thread, without the GUI thread's help: this one waits.
  auto answer = std::async(std::launch::async, [] { return platform::gui::UserIsBusy(); });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(answer.get());
}

}  // namespace
