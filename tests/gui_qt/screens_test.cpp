// Several screens, as Qt reports them: the desktop is the rectangle around
// all of them, the primary screen lies where the screens say, top-level
// windows are placed from the desktop's lower-left corner, and a message box
// is centred on the primary screen. Each layout is shown by this same
// program started again as a child on Qt's offscreen platform, which takes
// a screen list from a file (one platform per process).
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/test_access.h"
#include "tests/gui/gui_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scene_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace platform::gui::common {
// For gtest's messages, found beside the type.
void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << '{' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << '}';
}
}  // namespace platform::gui::common

namespace {

using namespace platform::gui;
using PixelRect = platform::gui::common::PixelRect;
namespace gt = platform::gui::testing;

constexpr const char* kReportVariable = "KOVALO_SCREENS_REPORT";

std::string Line(const std::string& what, const PixelRect& r) {
  std::ostringstream out;
  out << what << ' ' << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height << '\n';
  return out.str();
}

PixelRect Native(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// The child's part: what the toolkit makes of the screens it was given.
TEST(ScreensScene, Report) {
  const char* report_path = std::getenv(kReportVariable);
  if (report_path == nullptr) GTEST_SKIP() << "runs only as the child of Screens";
  kovalo::testing::StartToolkit();
  std::string report =
      "primary-name " + QGuiApplication::primaryScreen()->name().toStdString() + "\n";

  const Rect primary = PrimaryScreen();
  const Size desktop = DesktopSize();
  report +=
      Line("desktop", {0, 0, static_cast<int>(desktop.width), static_cast<int>(desktop.height)});
  report += Line("primary",
                 {static_cast<int>(primary.pos.x), static_cast<int>(primary.pos.y),
                  static_cast<int>(primary.size.width), static_cast<int>(primary.size.height)});

  // The square's place: the primary screen's top right-hand corner.
  DialogSettings square_settings;
  square_settings.task_list = false;
  square_settings.title_bar = false;
  square_settings.pinned = true;
  auto square = Dialog::Create(
      nullptr, {primary.pos.x + primary.size.width - 12, primary.pos.y + primary.size.height - 12},
      {12, 12}, square_settings);
  square->Show();
  report += Line("square", gt::ScreenRect(gt::IdOf(*square)));
  const Rect back = square->Bounds();
  report +=
      Line("square-back", {static_cast<int>(back.pos.x), static_cast<int>(back.pos.y),
                           static_cast<int>(back.size.width), static_cast<int>(back.size.height)});

  gt::RunLater(std::chrono::milliseconds(100), [&report] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr) return;
    report += Line("message", Native(box->frameGeometry()));
    gt::ConfirmMessageBox();
  });
  ShowMessageBox("Bitte Kundenschluessel eingeben");
  std::ofstream(report_path) << report;
}

struct Screen {
  std::string name;  // the offscreen platform makes the first name in order the primary one
  PixelRect r;
};

std::string ScreenList(const std::vector<Screen>& screens) {
  std::ostringstream json;
  json << "{\"screens\": [";
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const Screen& s = screens[i];
    json << (i ? ", " : "") << "{\"name\": \"" << s.name << "\", \"x\": " << s.r.x
         << ", \"y\": " << s.r.y << ", \"width\": " << s.r.width << ", \"height\": " << s.r.height
         << ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}";
  }
  json << "]}\n";
  return json.str();
}

PixelRect Read(const std::string& report, const std::string& what) {
  std::istringstream in(report);
  std::string word;
  while (in >> word) {
    if (word == what) {
      PixelRect r;
      in >> r.x >> r.y >> r.width >> r.height;
      return r;
    }
    in.ignore(1 << 16, '\n');
  }
  ADD_FAILURE() << "no " << what << " in the report:\n" << report;
  return {};
}

TEST(Screens, WindowsLandOnThePrimaryScreen) {
  if (std::getenv(kReportVariable) != nullptr) GTEST_SKIP() << "child run";
  struct Case {
    const char* what;
    std::vector<Screen> screens;  // the primary one first
    PixelRect desktop;            // size only
    PixelRect primary;            // the program's terms: lower-left, y up
    PixelRect square;             // on the screen: top-left, y down
  };
  const Case cases[] = {
      {"one screen",
       {{"a", {0, 0, 1920, 1080}}},
       {0, 0, 1920, 1080},
       {0, 0, 1920, 1080},
       {1908, 0, 12, 12}},
      {"a taller screen to the left",
       {{"a", {1280, 0, 1920, 1080}}, {"b", {0, 0, 1280, 1440}}},
       {0, 0, 3200, 1440},
       {1280, 360, 1920, 1080},
       {3188, 0, 12, 12}},
      {"screens to the left, above and below",
       {{"a", {1280, 400, 1920, 1080}},
        {"b", {0, 0, 1280, 1024}},
        {"c", {1400, 0, 1024, 400}},
        {"d", {1280, 1480, 800, 600}}},
       {0, 0, 3200, 2080},
       {1280, 600, 1920, 1080},
       {3188, 400, 12, 12}},
      {"primary below the other",
       {{"a", {0, 1080, 1280, 1024}}, {"b", {0, 0, 1920, 1080}}},
       {0, 0, 1920, 2104},
       {0, 0, 1280, 1024},
       {1268, 1080, 12, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kovalo::testing::TempFolder folder;
    const std::string layout = folder.File("screens.json");
    std::ofstream(layout) << ScreenList(c.screens);
    const std::string report_path = folder.File("report");

    kovalo::testing::ChildLaunch launch;
    launch.program = "/proc/self/exe";
    launch.args = {"--gtest_filter=ScreensScene.Report"};
    launch.env = {{"QT_QPA_PLATFORM", "offscreen:configfile=" + layout},
                  {kReportVariable, report_path}};
    launch.stderr_path = folder.File("child.err");
    kovalo::testing::ChildProcess child;
    ASSERT_TRUE(child.Start(launch));
    ASSERT_EQ(child.Wait(std::chrono::seconds(20)), 0)
        << kovalo::testing::ReadBytes(folder.File("child.err"));
    const std::string report = kovalo::testing::ReadBytes(report_path);
    ASSERT_NE(report.find("primary-name " + c.screens[0].name + "\n"), std::string::npos) << report;

    EXPECT_EQ(Read(report, "desktop"), c.desktop);
    EXPECT_EQ(Read(report, "primary"), c.primary);
    EXPECT_EQ(Read(report, "square"), c.square);
    EXPECT_EQ(Read(report, "square-back"),
              (PixelRect{c.primary.x + c.primary.width - 12, c.primary.y + c.primary.height - 12,
                         12, 12}));
    // Centred on the primary screen, within a pixel.
    const PixelRect message = Read(report, "message");
    const PixelRect& p = c.screens[0].r;
    EXPECT_NEAR(message.x + message.width / 2.0, p.x + p.width / 2.0, 1.0);
    EXPECT_NEAR(message.y + message.height / 2.0, p.y + p.height / 2.0, 1.0);
  }
}

// The square's place on the primary screen: its top right-hand corner.
Point TopRightOfPrimary() {
  const Rect p = PrimaryScreen();
  return {p.pos.x + p.size.width - 12, p.pos.y + p.size.height - 12};
}

// What the screens report is changed, then Qt's own signal tells the
// program, as Qt does when a screen comes, goes or changes: the square goes
// to the new primary screen's top right, a window the change left off the
// screens comes back centred on the primary one, a window still on a
// screen stays.
TEST(ScreenChanges, TheSquareFollowsThePrimaryScreen) {
  if (std::getenv(kReportVariable) != nullptr) GTEST_SKIP() << "child run";
  kovalo::testing::StartToolkit();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  struct Case {
    const char* what;
    std::vector<PixelRect> screens;  // the primary one first
    std::function<void()> tell;
    PixelRect square;
    PixelRect window;
  };
  const Case cases[] = {
      {"a smaller resolution",
       {{0, 0, 640, 480}},
       [screen] { Q_EMIT screen->geometryChanged(screen->geometry()); },
       {628, 0, 12, 12},
       {180, 140, 280, 200}},
      {"another primary screen, left of the one the window is on",
       {{-1280, 0, 1280, 1024}, {0, 0, 800, 800}},
       [screen] { Q_EMIT qGuiApp->primaryScreenChanged(screen); },
       {-12, 0, 12, 12},
       {500, 300, 280, 200}},
      {"the screen the window was on removed",
       {{800, 0, 1024, 768}},
       [screen] { Q_EMIT qGuiApp->screenRemoved(screen); },
       {1812, 0, 12, 12},
       {1172, 284, 280, 200}},
  };
  // Frameless, so that the frame is the window whatever the platform adds.
  DialogSettings frameless;
  frameless.task_list = false;
  frameless.title_bar = false;
  frameless.pinned = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gt::OverrideScreens(std::nullopt);
    ASSERT_EQ(PrimaryScreen().size, (Size{800, 800})) << "the offscreen platform's screen";
    auto square = Dialog::Create(nullptr, TopRightOfPrimary(), {12, 12}, frameless);
    square->Show();
    auto window = Dialog::Create(nullptr, {500, 300}, {280, 200}, frameless);
    window->Show();
    ASSERT_EQ(gt::ScreenRect(gt::IdOf(*window)), (PixelRect{500, 300, 280, 200}));
    std::weak_ptr<Dialog> weak = square;
    OnScreensChanged([weak] {
      if (auto s = weak.lock()) PlaceWindow(*s, TopRightOfPrimary());
    });

    gt::OverrideScreens(gt::ScreenList{c.screens, 0});
    c.tell();
    EXPECT_TRUE(gt::PumpUntil([&] { return gt::ScreenRect(gt::IdOf(*square)) == c.square; }))
        << Line("square", gt::ScreenRect(gt::IdOf(*square)));
    EXPECT_EQ(gt::ScreenRect(gt::IdOf(*window)), c.window);
    EXPECT_EQ(square->Bounds().size, (Size{12, 12}));

    gt::OverrideScreens(std::nullopt);
    square->Destroy();
    window->Destroy();
    gt::Settle();
  }
}

// On a real X server: the scene above after a change to one 1280 x 1024
// screen, left for the parent to photograph.
constexpr const char* kXReadyVariable = "KOVALO_SCREENS_X_READY";

TEST(ScreensScene, ChangeOnX) {
  const char* ready = std::getenv(kXReadyVariable);
  if (ready == nullptr) GTEST_SKIP() << "runs only as the child of ScreenChanges";
  kovalo::testing::StartToolkit();
  DialogSettings frameless;
  frameless.task_list = false;
  frameless.title_bar = false;
  frameless.pinned = true;
  auto square = Dialog::Create(nullptr, TopRightOfPrimary(), {12, 12}, frameless);
  square->SetBackground(colour::kCyan);
  square->Show();
  auto window = Dialog::Create(nullptr, {1500, 700}, {300, 200}, frameless);
  window->SetBackground(colour::kPaleGrey);
  window->Show();
  std::weak_ptr<Dialog> weak = square;
  OnScreensChanged([weak] {
    if (auto s = weak.lock()) PlaceWindow(*s, TopRightOfPrimary());
  });
  ASSERT_TRUE(gt::PumpUntil([&] { return gt::IsShown(gt::IdOf(*window)); }));

  gt::OverrideScreens(gt::ScreenList{{{0, 0, 1280, 1024}}, 0});
  QScreen* screen = QGuiApplication::primaryScreen();
  Q_EMIT screen->geometryChanged(screen->geometry());
  ASSERT_TRUE(gt::PumpUntil([&] {
    return gt::ScreenRect(gt::IdOf(*square)) == PixelRect{1268, 0, 12, 12} &&
           gt::ScreenRect(gt::IdOf(*window)) == PixelRect{490, 412, 300, 200};
  }));
  std::ofstream(ready) << "ready\n";
  gt::PumpUntil([] { return false; }, std::chrono::seconds(30));
}

TEST(ScreenChanges, OnXTheSquareAndTheLostWindowAreSeenInTheirNewPlaces) {
  if (std::getenv(kXReadyVariable) != nullptr) GTEST_SKIP() << "child run";
  kovalo::testing::Xvfb server;
  ASSERT_TRUE(server.Running());
  kovalo::testing::TempFolder folder;
  const std::string ready = folder.File("ready");
  kovalo::testing::ChildProcess child;
  ASSERT_TRUE(kovalo::testing::StartScene(child, server.Display(), "ScreensScene.ChangeOnX",
                                          kXReadyVariable, ready, folder.File("child.err")));
  ASSERT_TRUE(kovalo::testing::AwaitSceneFile(child, ready))
      << kovalo::testing::ReadBytes(folder.File("child.err"));

  const std::string shot = folder.File("screen.png");
  ASSERT_TRUE(server.Screenshot(shot));
  child.Stop();
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(shot)));
  const auto at = [&image](int x, int y) { return QColor(image.pixel(x, y)); };
  const QColor cyan(0, 255, 255);
  const QColor pale_grey(0xCC, 0xCC, 0xCC);
  // The square in the new screen's corner, and no longer in the old one.
  for (auto [x, y] : {std::pair{1268, 0}, {1279, 11}}) EXPECT_EQ(at(x, y), cyan) << x << "," << y;
  EXPECT_NE(at(1913, 6), cyan);
  // The window that lay off the new screen, centred on it now.
  for (auto [x, y] : {std::pair{490, 412}, {789, 611}}) {
    EXPECT_EQ(at(x, y), pale_grey) << x << "," << y;
  }
  EXPECT_NE(at(1650, 280), pale_grey);
}

}  // namespace
