// The Qt backend's own side of colours, window flags and the program icon:
// system colours from the application palette, the widgets' palette roles,
// and the icon compiled in at every size a desktop asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cmath>

#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "platform/qt/qt_access.h"
#include "tests/gui/gui_fixture.h"

namespace {

using kovalo::testing::DialogTest;
using platform::gui::Dialog;
using platform::gui::DialogSettings;
using platform::gui::qt::WidgetOf;
namespace colour = platform::gui::colour;

// Checks what the toolkit's dialogs and controls turn into on the Qt side. Each test creates them
// through the platform-neutral interface, reaches the QWidget behind with WidgetOf, and reads its
// palette, window flags or icon. The colour test repaints the fixture's own dialog, while the flag
// and icon tests create dialogs of their own and destroy them again.
class QtPresentation : public DialogTest {
 protected:
  QColor Background() { return WidgetOf(*dlg_)->palette().color(QPalette::Window); }
};

// Straight-line distance in RGB, from 0 to about 441, with alpha left out. For example (30, 30,
// 140) lies about 44 from (0, 0, 128).
double Distance(const QColor& a, const QColor& b) {
  const double dr = a.red() - b.red();
  const double dg = a.green() - b.green();
  const double db = a.blue() - b.blue();
  return std::sqrt(dr * dr + dg * dg + db * db);
}

TEST_F(QtPresentation, SystemColoursFollowTheDesktop) {
  // The expected colours are read from the running application, so the test holds under whatever
  // palette the desktop supplies.
  const QPalette system = QApplication::palette();
  struct Case {
    int code;
    QPalette::ColorRole role;
  };
  // The two negative codes name no system colour in this table and must both give the ordinary
  // window colour.
  const Case cases[] = {
      {colour::kSysEntryBackground, QPalette::Base},
      {colour::kSysButtonFace, QPalette::Button},
      {colour::kSysButtonText, QPalette::ButtonText},
      {-1, QPalette::Window},
      {-99, QPalette::Window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The same dialog is recoloured each time, so a code that left the palette alone would show
    // the previous case's colour wherever the two differ.
    dlg_->SetBackground(c.code);
    EXPECT_EQ(Background(), system.color(c.role));
  }
}

TEST_F(QtPresentation, ButtonAndEditColours) {
  platform::gui::PushButtonSettings b;
  b.background = colour::kSysButtonFace;
  b.foreground = colour::kRed;
  auto button = platform::gui::PushButton::Create(*dlg_, {0, 0}, {100, 32}, b);
  // A button's colours belong in the Button and ButtonText roles; the entry fields below use Base
  // and Text instead.
  EXPECT_EQ(WidgetOf(*button)->palette().color(QPalette::Button),
            QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(WidgetOf(*button)->palette().color(QPalette::ButtonText), QColor(255, 0, 0));

  platform::gui::SleSettings e;
  e.background = colour::kYellow;
  auto sle = platform::gui::Sle::Create(*dlg_, {0, 40}, {100, 20}, e);
  EXPECT_EQ(WidgetOf(*sle)->palette().color(QPalette::Base), QColor(255, 255, 0));

  platform::gui::MleSettings m;
  m.foreground = colour::kBlue;
  m.background = colour::kBackground;
  auto mle = platform::gui::Mle::Create(*dlg_, {0, 70}, {100, 100}, m);
  EXPECT_EQ(WidgetOf(*mle)->palette().color(QPalette::Text), QColor(0, 0, 255));
  // kBackground is expected as fixed white here, not as a colour taken from the palette.
  EXPECT_EQ(WidgetOf(*mle)->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(QtPresentation, DialogSettingsBecomeWindowFlags) {
  struct Case {
    const char* what;
    DialogSettings s;
    Qt::WindowFlags set;
    Qt::WindowFlags clear;
  };
  DialogSettings square;
  square.task_list = false;
  square.title_bar = false;
  square.min_button = false;
  square.max_button = false;
  DialogSettings box;
  box.always_on_top = true;
  box.title_bar = false;
  box.task_list = false;
  DialogSettings config;
  config.max_button = false;
  DialogSettings plain;
  const Case cases[] = {
      {"square", square, Qt::FramelessWindowHint | Qt::Tool, Qt::WindowStaysOnTopHint},
      {"box", box, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool, {}},
      {"config", config, Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint,
       Qt::WindowMaximizeButtonHint | Qt::FramelessWindowHint},
      {"listed", plain, Qt::Window, Qt::FramelessWindowHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, c.s);
    const Qt::WindowFlags flags = WidgetOf(*d)->windowFlags();
    // Comparing with the whole mask demands every flag in it; a test for non-zero would pass with
    // just one of them.
    EXPECT_EQ(flags & c.set, c.set);
    EXPECT_EQ(flags & c.clear, Qt::WindowFlags{});
    // Qt::Tool includes the Qt::Window bit, so the mask for "listed" would also match a tool
    // window. windowType() compares the complete type.
    if (c.s.task_list) {
      EXPECT_NE(WidgetOf(*d)->windowType(), Qt::Tool);
    }
    d->Destroy();
  }
}

TEST_F(QtPresentation, ProgramIconComesInEverySizeADesktopAsksFor) {
  DialogSettings s;
  s.icon = true;
  auto d = Dialog::Create(nullptr, {0, 0}, {100, 100}, s);
  const QIcon icon = WidgetOf(*d)->windowIcon();
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
    // Each size is its own rendering, not a scaled neighbour: the motif's
    // frame is dark blue, the tile cyan, the door yellow at every size.
    const QImage image = icon.pixmap(side, side).toImage();
    // QIcon may return a smaller pixmap than requested, and the positions sampled below would then
    // fall outside the image.
    ASSERT_EQ(image.size(), QSize(side, side));
    // Positions are given on a 16 by 16 grid and scaled: at side 48, (2, 12) reads pixel (6, 36).
    const auto at = [&](double x, double y) {
      return image.pixelColor(static_cast<int>(x * side / 16), static_cast<int>(y * side / 16));
    };
    // A limit of 60 tolerates blended pixels but cannot confuse the three colours, whose closest
    // pair, dark blue and cyan, is about 285 apart.
    EXPECT_LT(Distance(at(0.2, 8), QColor(0x00, 0x00, 0x80)), 60);
    EXPECT_LT(Distance(at(2, 12), QColor(0x00, 0xFF, 0xFF)), 60);
    EXPECT_LT(Distance(at(8, 12.5), QColor(0xFF, 0xFF, 0x00)), 60);
  }
  d->Destroy();
}

}  // namespace
