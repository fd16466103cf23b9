// The agent's windows on a real X server: the configuration window, a
// notification box and the log viewer, each shown by this same program
// started again as a child on a private display, photographed, and checked
// where they must lie. KOVALO_SHOT_DIR keeps the pictures for a look.
#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/ui/config_window.h"
#include "agent/ui/log_viewer.h"
#include "agent/ui/qqbox.h"
#include "tests/support/xvfb.h"
#include "tests/ui/ui_fixture.h"

namespace {

using kovalo::testing::PumpUntil;
using kovalo::testing::ReadBytes;
using kovalo::testing::WriteBytes;

// Selects the half of the pair that runs: with the variable set, Show plays the scenes and
// ConfigWindowBoxAndViewer skips; unset, the other way round. Its value is the folder both
// processes meet in.
constexpr const char* kSceneVariable = "KOVALO_UI_SCENE";
// Show must hold exactly this many scenes, numbered from 1 in the order of the picture names in
// the parent test.
constexpr int kScenes = 3;

// Child side: says a scene is ready, then waits until it was photographed.
void HoldForShot(const std::string& folder, int scene) {
  // The condition never holds, so this spends the whole 300 ms in the event loop and lets the
  // window paint before the parent is told to look.
  PumpUntil([] { return false; }, std::chrono::milliseconds(300));
  std::ofstream(folder + "/ready-" + std::to_string(scene)) << "ready\n";
  PumpUntil([&] { return std::filesystem::exists(folder + "/shot-" + std::to_string(scene)); },
            std::chrono::seconds(20));
}

// Scenes 1 and 3 block in the window's own loop, so their photographing is queued beforehand and
// ends by closing the window. The box of scene 2 leaves control here, so it is held directly.
TEST(UiScene, Show) {
  const char* scene_folder = std::getenv(kSceneVariable);
  if (scene_folder == nullptr) GTEST_SKIP() << "runs only as the child of UiScreenshots";
  const std::string folder = scene_folder;
  kovalo::testing::StartToolkit();
  kovalo::ResetAgentState();
  // The trailing slash matters: file names are appended to it as they are, as with download.log in
  // scene 3.
  kovalo::FILEPATH = folder + "/";
  kovalo::aConf = kovalo::Assoc::New();
  kovalo::aConf->s("key", "12345-ABCDEFGH");
  kovalo::aConf->s("uploadfile", "/home/vermieter/upload/frei.txt");
  kovalo::aConf->s("uploadobjfile", "/home/vermieter/upload/objekt.txt");
  kovalo::aConf->s("downloads", "/home/vermieter/download/");
  kovalo::aConf->s("agent", "1");
  kovalo::AKN_ERRORS = kovalo::Assoc::New();

  // Must be registered before Konfigfenster, which returns only once its window is closed. Without
  // the close in the callback the child would stay in scene 1 and ready-2 would never appear.
  kovalo::testing::WhenReady([] { return !kovalo::testing::ShownWindows().empty(); },
                             [folder] {
                               HoldForShot(folder, 1);
                               kovalo::testing::ShownWindows().front()->close();
                             });
  kovalo::Konfigfenster(nullptr);

  // The second line, with 30 characters, is the longer one and sets the box width the parent
  // expects; another text here moves that rectangle.
  kovalo::OPEN_QQBOX("Fehler beim Upload: B\x84ren\r\nDatei frei.txt wurde abgelehnt\r\n", 3);
  HoldForShot(folder, 2);
  // The box lies within the viewer's rectangle, so it has to go before the third picture.
  kovalo::CLOSE_QQBOX();

  std::string log = "POST /key20.php\r\nkind=agdn&agent=1&oldkey=********\r\n\r\nAntwort:\n";
  // Short enough that the journal below it shows too.
  for (int i = 1; i <= 24; ++i) {
    // The lines stay short also because the parent samples a blank spot at the right of the text
    // area.
    log += "file" + std::to_string(i) + " = buchung_" + std::to_string(i) + ".txt (M\xFCller)\r\n";
  }
  ASSERT_TRUE(WriteBytes(folder + "/download.log", log));
  kovalo::testing::WhenReady(
      [] { return kovalo::testing::ShownWindow("Agent Requestlog") != nullptr; },
      [folder] {
        HoldForShot(folder, 3);
        kovalo::testing::ShownWindow("Agent Requestlog")->close();
      });
  // One line holds UTF-8 names and another a lone 0xFC byte, so the file as a whole is not valid
  // UTF-8. No pixel check reads this text; it can be judged only by looking at the picture.
  ASSERT_TRUE(WriteBytes(
      folder + "/journal.log",
      "16.12.2026 08:00:00 Agent    gestartet, Version 1.0.5\r\n"
      "16.12.2026 08:00:05 Download empfangen: [buchung_1.txt], 812 Bytes, gespeichert in "
      "[/home/vermieter/download/]\r\n"
      "16.12.2026 08:00:06 Upload   gesendet: [/home/vermieter/upload/frei.txt], 2140 Bytes, "
      "angenommen\r\n"
      "16.12.2026 08:00:07 Download empfangen: [buchung_2.txt], 640 Bytes, gespeichert in "
      "[/home/\xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9/"
      "\xCE\xBA\xCF\x81\xCE\xB1\xCF\x84\xCE\xAE\xCF\x83\xCE\xB5\xCE\xB9\xCF\x82/]\r\n"
      "16.12.2026 09:12:40 Download keine Antwort: Zertifikat nicht vertrauensw\xFCrdig\r\n"));
  kovalo::ShowExchangeLog("download.log", kovalo::JournalTopic::kDownload, nullptr);
}

// The position must lie inside the image. QColor built from a pixel value ignores alpha, so it
// compares equal to colours given as plain red, green and blue.
QColor At(const QImage& image, int x, int y) {
  return QColor(image.pixel(x, y));
}

// A window's screen rectangle: inside is not the black root window, the
// pixels just outside are.
void ExpectWindowAt(const QImage& image, const QRect& r) {
  const QColor root(0, 0, 0);
  const int mid_x = r.center().x();
  const int mid_y = r.center().y();
  // QRect::right() is left + width - 1, still inside: for left 712 and width 496 it is 1207, and
  // 1208 is the first pixel outside. The first entry spells out std::pair so that the braced ones
  // after it get their type.
  for (auto [x, y] : {std::pair{r.left(), mid_y},
                      {r.right(), mid_y},
                      {mid_x, r.top()},
                      {mid_x, r.bottom()},
                      {r.left(), r.top()},
                      {r.right(), r.bottom()}}) {
    EXPECT_NE(At(image, x, y), root) << "inside at " << x << "," << y;
  }
  for (auto [x, y] : {std::pair{r.left() - 1, mid_y},
                      {r.right() + 1, mid_y},
                      {mid_x, r.top() - 1},
                      {mid_x, r.bottom() + 1}}) {
    EXPECT_EQ(At(image, x, y), root) << "outside at " << x << "," << y;
  }
}

TEST(UiScreenshots, ConfigWindowBoxAndViewer) {
  if (std::getenv(kSceneVariable) != nullptr) GTEST_SKIP() << "child run";
  kovalo::testing::Xvfb server;
  ASSERT_TRUE(server.Running());
  kovalo::testing::TempFolder folder("kovalo-shots");
  // Only the pictures move to KOVALO_SHOT_DIR; the handshake files stay in the temporary folder.
  std::string shots = folder.Path();
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR")) {
    shots = keep;
    std::filesystem::create_directories(shots);
  }

  kovalo::testing::ChildLaunch launch;
  launch.program = "/proc/self/exe";
  launch.args = {"--gtest_filter=UiScene.Show"};
  launch.env = {
      {"DISPLAY", server.Display()}, {"QT_QPA_PLATFORM", "xcb"}, {kSceneVariable, folder.Path()}};
  launch.stderr_path = folder.File("child.err");
  kovalo::testing::ChildProcess child;
  ASSERT_TRUE(child.Start(launch));

  const char* names[kScenes] = {"config-window.png", "notification-box.png", "log-viewer.png"};
  QImage images[kScenes];
  for (int scene = 1; scene <= kScenes; ++scene) {
    SCOPED_TRACE(scene);
    const std::string ready = folder.File("ready-" + std::to_string(scene));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Also stops when the child has exited, so a crash is reported at once and not after 20
    // seconds.
    while (!std::filesystem::exists(ready) && child.Running() &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << ReadBytes(folder.File("child.err"));
    const std::string shot = shots + "/" + names[scene - 1];
    ASSERT_TRUE(server.Screenshot(shot));
    // Written only after the picture is taken, because the child closes the window as soon as it
    // sees this file.
    WriteBytes(folder.File("shot-" + std::to_string(scene)), "done\n");
    ASSERT_TRUE(images[scene - 1].load(QString::fromStdString(shot)));
    // The rectangles below are worked out for this screen size, and At needs them inside the
    // image.
    ASSERT_EQ(images[scene - 1].size(), QSize(1920, 1080));
  }
  // A child that has not ended in time gives no exit code, which also differs from 0.
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0) << ReadBytes(folder.File("child.err"));

  // No window manager, so no frame: the outer size is the client size.
  // Configuration window: {496, 278} at {712, 418} from the bottom.
  ExpectWindowAt(images[0], QRect(712, 1080 - 418 - 278, 496, 278));
  // Box: the longer line has 30 characters -> 269 x 80 at {825, 517}, pink
  // all round.
  const QRect box(825, 1080 - 517 - 80, 269, 80);
  // Qt counts y from the top: 1080 - 517 - 80 = 483, so the box covers x 825 to 1093 and y 483 to
  // 562.
  ExpectWindowAt(images[1], box);
  const QColor pink(255, 0, 255);
  for (auto [x, y] : {std::pair{box.left() + 2, box.top() + 2},
                      {box.right() - 2, box.bottom() - 2},
                      {box.left() + 2, box.bottom() - 2},
                      {box.right() - 2, box.top() + 2}}) {
    EXPECT_EQ(At(images[1], x, y), pink) << x << "," << y;
  }
  // Viewer: {1020, 730} at {450, 192}; its text area white (index 0) far
  // right of the short lines.
  const QRect viewer(450, 1080 - 192 - 730, 1020, 730);
  ExpectWindowAt(images[2], viewer);
  // 730 - 38 - 640 = 52 pixels lie above the text area and 38 below it. With the viewer's top at
  // 158 it spans y 210 to 849, and the sampled point is (1424, 529).
  const QRect text_area(viewer.left() + 10, viewer.top() + 730 - 38 - 640, 995, 640);
  EXPECT_EQ(At(images[2], text_area.right() - 30, text_area.center().y()), QColor(255, 255, 255));
}

}  // namespace
