// Under a real X server: the 12x12 square in the top right-hand corner and a
// dialog with controls land where the program put them. The windows are
// shown by this same test program started again as a child on the private
// display (one Qt platform per process), and checked in a screenshot.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/gui/application.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialog.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scene_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace {

using namespace platform::gui;
using kovalo::testing::PumpUntil;

constexpr const char* kChildVariable = "KOVALO_GUI_SCENE_READY";
constexpr Point kConfigPos{712, 418};  // centred on 1920 x 1080, as the agent places it
constexpr Size kConfigSize{496, 278};

// The child's part: show the scene, say so, and stay until ended.
TEST(XvfbScene, Show) {
  const char* ready = std::getenv(kChildVariable);
  if (ready == nullptr) GTEST_SKIP() << "runs only as the child of XvfbScreen";
  kovalo::testing::StartToolkit();

  const Size desktop = DesktopSize();
  DialogSettings square_settings;
  square_settings.task_list = false;
  square_settings.title_bar = false;
  square_settings.min_button = false;
  square_settings.max_button = false;
  auto square =
      Dialog::Create(nullptr, {desktop.width - 12, desktop.height - 12}, {12, 12}, square_settings);
  square->SetBackground(colour::kCyan);
  square->Show();

  DialogSettings config_settings;
  config_settings.title = "Kovalo Agent 1.0.5";
  config_settings.max_button = false;
  config_settings.icon = true;
  auto config = Dialog::Create(square.get(), kConfigPos, kConfigSize, config_settings);
  config->SetFont("8.Arial");
  config->SetBackground(colour::kPaleGrey);
  StaticSettings label;
  label.caption = "Lizenzschl\x81ssel";
  label.code_page = platform::CodePage::Oem;
  label.options = align::kRight | align::kVCentre;
  Static::Create(*config, {12, 225}, {100, 20}, label);
  SleSettings field;
  field.background = colour::kSysEntryBackground;
  auto key = Sle::Create(*config, {124, 225}, {336, 20}, field);
  key->SetData("12345-ABCD");
  CheckBoxSettings box;
  box.caption = "Info anzeigen";
  box.selection = true;
  CheckBox::Create(*config, {335, 93}, {150, 40}, box);
  PushButtonSettings button;
  button.caption = "Speichern";
  button.background = colour::kSysButtonFace;
  button.foreground = colour::kSysButtonText;
  PushButton::Create(*config, {24, 16}, {100, 32}, button);
  config->Show();

  PumpUntil([] { return false; }, std::chrono::milliseconds(500));
  std::ofstream(ready) << "ready\n";
  PumpUntil([] { return false; }, std::chrono::seconds(30));
}

QColor At(const QImage& image, int x, int y) {
  return QColor(image.pixel(x, y));
}

TEST(XvfbScreen, SquareAndDialogLandWhereAsked) {
  if (std::getenv(kChildVariable) != nullptr) GTEST_SKIP() << "child run";
  kovalo::testing::Xvfb server;
  ASSERT_TRUE(server.Running());
  kovalo::testing::TempFolder folder;
  const std::string ready = folder.File("ready");

  kovalo::testing::ChildProcess child;
  ASSERT_TRUE(kovalo::testing::StartScene(child, server.Display(), "XvfbScene.Show", kChildVariable,
                                          ready, folder.File("child.err")));
  ASSERT_TRUE(kovalo::testing::AwaitSceneFile(child, ready))
      << kovalo::testing::ReadBytes(folder.File("child.err"));

  const std::string shot = folder.File("screen.png");
  ASSERT_TRUE(server.Screenshot(shot));
  child.Stop();
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(shot)));
  ASSERT_EQ(image.size(), QSize(1920, 1080));

  // The square covers exactly x 1908..1919, y 0..11 (no window manager, so
  // no frame).
  const QColor cyan(0, 255, 255);
  for (auto [x, y] : {std::pair{1908, 0}, {1919, 0}, {1908, 11}, {1919, 11}, {1913, 6}}) {
    EXPECT_EQ(At(image, x, y), cyan) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{1907, 5}, {1913, 12}}) {
    EXPECT_NE(At(image, x, y), cyan) << x << "," << y;
  }

  // The dialog: top edge at 1080 - (418 + 278) = 384, left at 712.
  const QColor pale_grey(0xCC, 0xCC, 0xCC);
  const int left = 712;
  const int top = 384;
  EXPECT_EQ(At(image, left, top), pale_grey);
  EXPECT_EQ(At(image, left + 495, top + 277), pale_grey);
  EXPECT_NE(At(image, left - 1, top), pale_grey);
  EXPECT_NE(At(image, left + 496, top + 277), pale_grey);
  // The entry field's inside, 33 pixels from the top (278 - 225 - 20).
  EXPECT_NE(At(image, left + 124 + 100, top + 33 + 10), pale_grey);
}

}  // namespace
