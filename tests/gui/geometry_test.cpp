// Placement in the program's convention: lower-left corners, y upwards,
// outer sizes for windows; read back through Bounds() and the real widgets.
#include <gtest/gtest.h>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::GuiTest;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::Size;
using platform::gui::Static;
using platform::gui::StaticSettings;
using PixelRect = platform::gui::common::PixelRect;
namespace gt = platform::gui::testing;

class Geometry : public GuiTest {};

DialogSettings Frameless() {
  DialogSettings s;
  s.title_bar = false;
  s.task_list = false;
  return s;
}

TEST_F(Geometry, TopLevelWindowsCountFromTheDesktopsLowerLeftCorner) {
  const Size desktop = platform::gui::DesktopSize();
  ASSERT_GT(desktop.width, 100);
  ASSERT_GT(desktop.height, 100);
  struct Case {
    const char* what;
    Point pos;
    Size size;
    PixelRect native;  // expected frame geometry, top-left origin
  };
  const int w = static_cast<int>(desktop.width);
  const int h = static_cast<int>(desktop.height);
  const Case cases[] = {
      {"top right square",
       {desktop.width - 12, desktop.height - 12},
       {12, 12},
       {w - 12, 0, 12, 12}},
      {"lower left corner", {0, 0}, {200, 100}, {0, h - 100, 200, 100}},
      {"somewhere inside", {40, 30}, {496, 278}, {40, h - 308, 496, 278}},
      {"fractional width rounds", {10, 20}, {225.2, 65}, {10, h - 85, 225, 65}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dlg = Dialog::Create(nullptr, c.pos, c.size, Frameless());
    dlg->Show();
    const gt::NativeId window = gt::IdOf(*dlg);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(gt::ScreenRect(window), c.native);
    const Rect back = dlg->Bounds();
    EXPECT_EQ(back.pos, (Point{static_cast<double>(c.native.x),
                               static_cast<double>(h - c.native.y - c.native.height)}));
    EXPECT_EQ(back.size,
              (Size{static_cast<double>(c.native.width), static_cast<double>(c.native.height)}));
    dlg->Destroy();
  }
}

TEST_F(Geometry, ControlsSitAtTheirProgramPlaceOnTheDrawingArea) {
  // The configuration window's layout is a good table: rows counted from
  // the bottom of a 496 x 278 window.
  auto dlg = Dialog::Create(nullptr, {50, 50}, {496, 278}, Frameless());
  dlg->Show();
  struct Case {
    Point pos;
    Size size;
    PixelRect native;  // in the 278-pixel-high client area, y down
  };
  const Case cases[] = {
      {{12, 225}, {100, 20}, {12, 33, 100, 20}},    // top row label
      {{124, 105}, {20, 20}, {124, 153, 20, 20}},   // narrow field
      {{24, 16}, {100, 32}, {24, 230, 100, 32}},    // bottom button row
      {{0, 0}, {496, 278}, {0, 0, 496, 278}},       // the whole area
      {{25, 25}, {225.2, 15}, {25, 238, 225, 15}},  // fraction rounds
      {{10.6, 7.4}, {80, 20}, {11, 251, 80, 20}},   // to nearest pixel
  };
  std::vector<std::shared_ptr<Static>> controls;
  for (const Case& c : cases) {
    controls.push_back(Static::Create(*dlg, c.pos, c.size, StaticSettings{}));
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const gt::NativeId widget = gt::IdOf(*controls[i]);
    ASSERT_NE(widget, 0u);
    EXPECT_EQ(gt::ClientRect(widget), c.native);
    const Rect back = controls[i]->Bounds();
    EXPECT_EQ(back.pos,
              (Point{static_cast<double>(c.native.x), 278.0 - c.native.y - c.native.height}));
    EXPECT_EQ(back.size,
              (Size{static_cast<double>(c.native.width), static_cast<double>(c.native.height)}));
  }
  dlg->Destroy();
}

TEST_F(Geometry, ControlsKeepTheirDistanceFromTheBottomWhenTheAreaChanges) {
  // A window manager that adds a frame shrinks the client area; controls
  // count from its bottom edge and must move with it.
  DialogSettings s;
  s.border = 0;  // resizable, so the test can play window manager
  auto dlg = Dialog::Create(nullptr, {50, 50}, {300, 200}, s);
  dlg->Show();
  auto label = Static::Create(*dlg, {10, 16}, {100, 20}, StaticSettings{});
  const gt::NativeId window = gt::IdOf(*dlg);
  ASSERT_NE(window, 0u);
  for (int height : {180, 240, 200}) {
    SCOPED_TRACE(height);
    gt::ResizeDrawingArea(window, 300, height);
    EXPECT_EQ(gt::ClientRect(gt::IdOf(*label)), (PixelRect{10, height - 36, 100, 20}));
    EXPECT_EQ(label->Bounds(), (Rect{{10, 16}, {100, 20}}));
  }
  dlg->Destroy();
}

TEST_F(Geometry, FixedBorderCannotBeResized) {
  DialogSettings fixed;
  fixed.border = 4;
  auto dlg = Dialog::Create(nullptr, {50, 50}, {496, 278}, fixed);
  dlg->Show();
  ASSERT_NE(gt::IdOf(*dlg), 0u);
  EXPECT_FALSE(gt::TraitsOf(gt::IdOf(*dlg)).resizable);
  dlg->Destroy();
}

TEST_F(Geometry, OuterSizeIncludesTheFrame) {
  // Whatever frame the platform draws around a titled window, the outer
  // size stays as asked.
  DialogSettings titled;
  auto dlg = Dialog::Create(nullptr, {60, 40}, {496, 278}, titled);
  dlg->Show();
  ASSERT_TRUE(kovalo::testing::PumpUntil(
      [&] {
        const PixelRect r = gt::ScreenRect(gt::IdOf(*dlg));
        return r.width == 496 && r.height == 278;
      },
      std::chrono::seconds(2)));
  EXPECT_EQ(dlg->Bounds(), (Rect{{60, 40}, {496, 278}}));
  dlg->Destroy();
}

}  // namespace
