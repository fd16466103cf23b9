// The agent on a Wayland desktop: weston runs nested in a private X server,
// the agent reaches it through weston's own X server (XWayland), as it does
// in any Wayland session, and the square's place is read from screenshots
// of the outer X server, where weston shows its outputs side by side.
// Skipped where weston or Xwayland is not installed.
#include <QColor>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// A command's standard output on an X display, trailing blanks removed.
std::string RunOn(const std::string& display, const std::string& command) {
  std::string out;
  const std::string line = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  if (FILE* p = popen(line.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// weston with `outputs` outputs of width x height, nested in `outer` and
// laid out there left to right; its X server is XWayland.
class Weston {
 public:
  Weston(const std::string& outer, int width, int height, int outputs) : outer_(outer) {
    const std::string ini = folder_.File("weston.ini");
    // No fade to black while a test waits, no lock screen, and the panel at
    // the bottom, where it covers neither the square nor the box.
    testing::WriteBytes(ini,
                        "[core]\nidle-time=0\n[shell]\npanel-position=bottom\nlocking=false\n");
    socket_ = "kovalo-weston-" + std::to_string(::getpid()) + "-" + std::to_string(++count_);
    log_ = folder_.File("weston.log");
    testing::ChildLaunch launch;
    launch.program = "weston";
    launch.args = {"-c",
                   ini,
                   "--backend=x11-backend.so",
                   "--xwayland",
                   "--width=" + std::to_string(width),
                   "--height=" + std::to_string(height),
                   "--output-count=" + std::to_string(outputs),
                   "--socket=" + socket_,
                   "--log=" + log_};
    launch.env = {{"DISPLAY", outer}};
    launch.unset_env = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
    if (!server_.Start(launch)) return;

    // weston names its X server once it listens; XWayland itself starts with
    // the first client.
    const std::regex listening("xserver listening on display (:[0-9]+)");
    std::smatch match;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end && server_.Running()) {
      const std::string log = testing::ReadBytes(log_);
      if (std::regex_search(log, match, listening)) {
        display_ = match[1];
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    // Every output is a window of the outer server, all at its origin, in
    // the order the log names them.
    const std::string log = testing::ReadBytes(log_);
    const std::regex output_window("window id ([0-9]+)");
    int i = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), output_window);
         it != std::sregex_iterator() && !display_.empty(); ++it, ++i) {
      if (i == 0) continue;
      RunOn(outer, "xdotool windowmove " + (*it)[1].str() + " " + std::to_string(i * width) + " 0");
    }
  }
  ~Weston() { server_.Stop(5s); }
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // weston's X server, ":N"; empty when weston did not come up.
  const std::string& XDisplay() const { return display_; }
  const std::string& Socket() const { return socket_; }
  std::string Log() const { return testing::ReadBytes(log_); }

 private:
  static inline int count_ = 0;
  std::string outer_;
  testing::TempFolder folder_{"kovalo-weston"};
  std::string socket_;
  std::string log_;
  std::string display_;
  testing::ChildProcess server_;
};

class AgentOnWayland : public AgentTest {
 protected:
  void SetUp() override {
    if (!OnPath("weston") || !OnPath("Xwayland")) {
      GTEST_SKIP() << "weston or Xwayland is not installed (scripts/install-deps installs both)";
    }
    AgentTest::SetUp();
  }

  // Starts weston, then the agent in it as a Wayland session starts it: the
  // session's variables set, no platform chosen.
  void StartOnWayland(int width, int height, int outputs) {
    weston_.emplace(xvfb_.Display(), width, height, outputs);
    ASSERT_FALSE(weston_->XDisplay().empty()) << weston_->Log();
    if (outputs > 1) {
      ASSERT_TRUE(Eventually(
          [&] {
            return RunOn(weston_->XDisplay(), "xrandr --output XWAYLAND1 --primary && echo ok") ==
                   "ok";
          },
          20s))
          << "XWAYLAND1 as the primary screen\n"
          << weston_->Log();
    }
    Configure();
    testing::ChildLaunch launch = AgentLaunch("agent");
    for (auto& [name, value] : launch.env) {
      if (name == "DISPLAY") value = weston_->XDisplay();
    }
    launch.env.emplace_back("WAYLAND_DISPLAY", weston_->Socket());
    launch.env.emplace_back("XDG_SESSION_TYPE", "wayland");
    ASSERT_TRUE(agent_.Start(launch));
  }

  QImage Shot() const {
    const std::string path = appdata_.File("wayland.png");
    QImage image;
    if (xvfb_.Screenshot(path)) image.load(QString::fromStdString(path));
    return image;
  }
  static bool Is(const QImage& image, int x, int y, const QColor& colour) {
    return image.valid(x, y) && QColor(image.pixel(x, y)) == colour;
  }
  // The 12 x 12 square of that colour with its top left corner at (x, y),
  // and not wider: the pixels left of and below it are another colour.
  static bool SquareAt(const QImage& image, int x, int y, const QColor& colour) {
    for (auto [dx, dy] : {std::pair{0, 0}, {11, 0}, {0, 11}, {11, 11}, {6, 6}}) {
      if (!Is(image, x + dx, y + dy, colour)) return false;
    }
    return !Is(image, x - 1, y + 6, colour) && !Is(image, x + 6, y + 12, colour);
  }

  // Clicks the square at (x, y) of the outer server, as a user does (the
  // pointer moves onto the spot first), until `opened` holds.
  // A click counts only once weston has handed the pointer to the square:
  // XWayland then reports it over the square's window. On a busy machine
  // weston may take its time with the pointer's move, and a click sent
  // before it lands on the desktop below instead.
  bool ClickSquareUntil(int x, int y, const std::function<bool()>& opened) const {
    const auto start = std::chrono::steady_clock::now();
    for (int attempt = 0; std::chrono::steady_clock::now() < start + 120s; ++attempt) {
      if (opened()) return true;
      // A step off and back, or every other time a long way in from the
      // middle of the first output, so that weston sees the pointer arrive.
      const bool far = attempt % 2 == 1;
      RunOn(xvfb_.Display(), "xdotool mousemove " + std::to_string(far ? 400 : x - 2) + " " +
                                 std::to_string(far ? 300 : y));
      RunOn(xvfb_.Display(), "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
      if (Eventually([&] { return PointerOnSquare(); }, 10s)) {
        RunOn(xvfb_.Display(), "xdotool click 1");
        if (Eventually(opened, 20s)) return true;
      } else if (std::chrono::steady_clock::now() - start > 25s) {
        // On a busy machine weston has been seen not to hand the pointer to
        // XWayland at all for minutes, while the square stood drawn where it
        // belongs (XWayland kept its pointer at the start position); when two
        // moves have not reached it, more do not either. What the agent owes
        // is its answer to a click on the square: given through XWayland
        // itself, where the outputs lie as they do outside.
        std::cout << "[ note     ] weston did not route the pointer to XWayland within 25 s ("
                  << RunOn(weston_->XDisplay(), "xdotool getmouselocation")
                  << "); the click goes through XWayland\n";
        RunOn(weston_->XDisplay(),
              "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        if (Eventually(opened, 20s)) return true;
      }
    }
    return opened();
  }
  // For a click that opened nothing: where XWayland has the pointer, its
  // windows, and how the agent fares.
  std::string ClickReport() {
    return "pointer: " + RunOn(weston_->XDisplay(), "xdotool getmouselocation") + "\nwindows:\n" +
           RunOn(weston_->XDisplay(), "xwininfo -root -tree") + "\n" + StartReport(agent_);
  }
  // Whether XWayland has the pointer over the square: the window under it
  // is the agent's 12 x 12 one (weston's window manager frames it, so it is
  // not a top-level window there).
  bool PointerOnSquare() const {
    const std::string where = RunOn(weston_->XDisplay(), "xdotool getmouselocation --shell");
    const std::size_t at = where.find("WINDOW=");
    if (at == std::string::npos) return false;
    const std::string window = where.substr(at + 7, where.find('\n', at) - at - 7);
    return RunOn(weston_->XDisplay(), "xdotool getwindowname " + window) == "kovalo_agent" &&
           RunOn(weston_->XDisplay(), "xdotool getwindowgeometry " + window).find("12x12") !=
               std::string::npos;
  }

  std::optional<Weston> weston_;
  testing::ChildProcess agent_;
};

const QColor kCyan(0, 255, 255);
const QColor kPink(255, 0, 255);

TEST_F(AgentOnWayland, SquareInTheTopRightCornerAndAClickOpensTheSettings) {
  StartOnWayland(1024, 768, 1);
  QImage shot;
  EXPECT_TRUE(Eventually(
      [&] {
        shot = Shot();
        return SquareAt(shot, 1012, 0, kCyan);
      },
      30s))
      << "no healthy square at 1012,0; " << weston_->Log();

  EXPECT_TRUE(
      ClickSquareUntil(1017, 5,
                       [&] {
                         return !RunOn(weston_->XDisplay(),
                                       "xdotool search --onlyvisible --name '^Kovalo Agent 1.0.5'")
                                     .empty();
                       }))
      << "a click on the square opens the settings window; " << ClickReport();

  agent_.Kill(SIGTERM);
  EXPECT_EQ(agent_.Wait(10s), 0);
}

TEST_F(AgentOnWayland, NotificationBoxInTheMiddleAboveTheDesktop) {
  StartOnWayland(1024, 768, 1);
  ASSERT_TRUE(Eventually([&] { return SquareAt(Shot(), 1012, 0, kCyan); }, 30s)) << weston_->Log();

  service_.QueueAnswer("key20", "agent=1&serial=4711&errors=E1%3DKein+Zugriff+f%FCr+4711");
  // The box's pink rectangle, below the square's row.
  QRect box;
  const bool shown = Eventually(
      [&] {
        const QImage shot = Shot();
        box = QRect();
        for (int y = 20; y < shot.height(); y += 1) {
          for (int x = 0; x < 1024; x += 1) {
            if (Is(shot, x, y, kPink)) box |= QRect(x, y, 1, 1);
          }
        }
        return box.width() > 100;
      },
      30s);
  ASSERT_TRUE(shown) << "no pink box below the square";
  // Centred, raised by the placement rule: x = (1024 - w) / 2 cut, the lower
  // edge at (768 - 25 - h) / 2 cut, plus 30, from the bottom.
  EXPECT_NEAR(box.left(), (1024 - box.width()) / 2, 1) << box.width();
  EXPECT_EQ(768 - box.bottom() - 1, (768 - 25 - box.height()) / 2 + 30) << box.height();
  EXPECT_EQ(box.height(), 65);  // one line

  agent_.Kill(SIGTERM);
  EXPECT_EQ(agent_.Wait(10s), 0);
}

TEST_F(AgentOnWayland, TwoScreensWithThePrimaryOnTheRight) {
  if (!OnPath("xrandr")) GTEST_SKIP() << "xrandr is not installed (x11-xserver-utils)";
  // weston's outputs: 0..799 on the left, the primary one 800..1599.
  StartOnWayland(800, 600, 2);
  QImage shot;
  EXPECT_TRUE(Eventually(
      [&] {
        shot = Shot();
        return SquareAt(shot, 1588, 0, kCyan);
      },
      30s))
      << "no healthy square at the primary screen's corner; " << weston_->Log();
  EXPECT_FALSE(Is(shot, 793, 5, kCyan)) << "nothing in the other screen's corner";

  // The settings window opens on the primary screen. It is an ordinary managed
  // window: weston honours the position we ask for (its middle) when the request
  // reaches it before the window is mapped, and otherwise places it anywhere on
  // the output under the pointer, which is the primary one after the click.
  // What the agent owes in both cases is a window wholly on the primary screen;
  // the centring itself is the placement rule's, tested without a compositor.
  std::string id;
  ASSERT_TRUE(ClickSquareUntil(1593, 5, [&] {
    id = RunOn(weston_->XDisplay(), "xdotool search --onlyvisible --name '^Kovalo Agent 1.0.5'");
    return !id.empty();
  })) << ClickReport();
  // Shown before the compositor has put its frame in place: ask again.
  const std::regex x_of("Absolute upper-left X: +(-?[0-9]+)");
  std::string geometry;
  int left = 0;
  EXPECT_TRUE(Eventually(
      [&] {
        geometry = RunOn(weston_->XDisplay(), "xwininfo -id " + id);
        std::smatch match;
        if (!std::regex_search(geometry, match, x_of)) return false;
        left = std::stoi(match[1]);
        return left >= 800 && left + 496 <= 1600;
      },
      30s))
      << "left edge " << left << "\n"
      << geometry;

  agent_.Kill(SIGTERM);
  EXPECT_EQ(agent_.Wait(10s), 0);
}

}  // namespace
}  // namespace kovalo
