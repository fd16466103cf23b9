// The settings window of the Windows build under a high-contrast scheme
// (white text on black) that the user's colours in the registry hold: every
// label, check-box caption and field text shows. (A scheme switched on while
// the agent runs reaches no other process under Wine, which keeps each
// process's system colours to itself: tests/windows/system_colours_win32_test
// switches them inside the program.)
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/wine/wine_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

constexpr char kColoursKey[] = "HKCU\\Control Panel\\Colors";
constexpr char kWhite[] = "FFFFFF";
constexpr char kBlack[] = "000000";

// The scheme as the control panel stores it for the user: "R G B".
const std::pair<const char*, const char*> kHighContrast[] = {
    {"Window", "0 0 0"},
    {"WindowText", "255 255 255"},
    {"ButtonFace", "0 0 0"},
    {"ButtonText", "255 255 255"},
    {"ButtonHilight", "255 255 255"},
    {"ButtonShadow", "128 128 128"},
    {"ButtonDkShadow", "255 255 255"},
    {"ButtonLight", "192 192 192"},
    {"GrayText", "0 255 0"},
    {"Hilight", "26 235 255"},
    {"HilightText", "0 0 0"},
};

// A place in the settings window's drawing area as the program gives it:
// lower-left corner from the area's lower left, y upwards.
struct Area {
  const char* what;
  int x, y, width, height;
};

// The texts of the window, each where only it is drawn: a check box's
// caption right of its box, a field's text inside its sunken frame.
const Area kTexts[] = {
    {"Lizenzschluessel", 12, 225, 100, 20},
    {"Upload Belegungen", 12, 195, 100, 20},
    {"Upload Objektinfo", 12, 165, 100, 20},
    {"Download Ordner", 12, 135, 100, 20},
    {"Agent Nummer", 12, 105, 100, 20},
    {"Fehler wiederholt anzeigen", 165 + 18, 93, 150 - 18, 40},
    {"Info anzeigen", 335 + 18, 93, 150 - 18, 40},
    {"key (dots)", 124 + 3, 225 + 3, 336 - 6, 20 - 6},
    {"occupancy file", 124 + 3, 195 + 3, 336 - 6, 20 - 6},
    {"object file", 124 + 3, 165 + 3, 336 - 6, 20 - 6},
    {"download folder", 124 + 3, 135 + 3, 336 - 6, 20 - 6},
    {"agent number", 124 + 3, 105 + 3, 20 - 6, 20 - 6},
};

class HighContrastTest : public WineAgentTest {
 protected:
  void SetUp() override {
    WineAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    saved_ = appdata_.File("colours.reg");
    had_colours_ = Wine({"wine", "reg", "export", kColoursKey, WinePath(saved_), "/y"}, 60) == 0;
  }

  void TearDown() override {
    if (!saved_.empty()) {
      // The prefix is shared with the other tests: its colours go back as
      // they were.
      Wine({"wine", "reg", "delete", kColoursKey, "/f"}, 60);
      if (had_colours_) Wine({"wine", "reg", "import", WinePath(saved_)}, 60);
    }
    WineAgentTest::TearDown();
  }

  void SetSchemeInRegistry() {
    for (const auto& [name, value] : kHighContrast) {
      ASSERT_EQ(
          Wine({"wine", "reg", "add", kColoursKey, "/v", name, "/t", "REG_SZ", "/d", value, "/f"},
               60),
          0)
          << name;
    }
  }

  // A configured agent, its square clicked: the settings window is open.
  void OpenSettings(testing::ChildProcess& agent) {
    ConfigureForWindows("uploadobjfile = " + win_data_ + "upload\\objekt.txt\r\n");
    ASSERT_TRUE(StartWineAgent(agent));
    ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s))
        << testing::ReadBytes(appdata_.File("agent.err"));
    ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 30s)) << SquareColour();
    OnDisplay("xdotool mousemove 1913 5 click 1 mousemove 100 100");
    ASSERT_TRUE(Eventually([&] { return !WindowTitled("Kovalo Agent 1.0.5").empty(); }, 30s));
  }

  // How many pixels of each colour an area of the drawing area shows now.
  // The window is centred (712, 384 on this screen) and its drawing area
  // lies inside a 3-pixel frame: its lower left is at 715, 659.
  std::map<std::string, int> ColoursIn(const Area& a) const {
    const std::string shot = appdata_.File("contrast.png");
    if (!xvfb_.Screenshot(shot)) return {};
    const int left = 715 + a.x;
    const int top = 659 - (a.y + a.height);
    const std::string histogram =
        OnDisplay("/usr/bin/convert " + shot + " -crop " + std::to_string(a.width) + "x" +
                  std::to_string(a.height) + "+" + std::to_string(left) + "+" +
                  std::to_string(top) + " +repage -depth 8 -format %c histogram:info:-");
    std::map<std::string, int> counts;
    std::istringstream lines(histogram);
    for (std::string line; std::getline(lines, line);) {
      const auto hash = line.find('#');
      if (hash == std::string::npos || line.size() < hash + 7) continue;
      counts[line.substr(hash + 1, 6)] += std::atoi(line.c_str());
    }
    return counts;
  }

  // Every text shows in white on the scheme's black.
  bool AllTextsShow(std::string& report) const {
    report.clear();
    for (const Area& a : kTexts) {
      std::map<std::string, int> counts = ColoursIn(a);
      const int area = a.width * a.height;
      const bool shows = counts[kWhite] >= 4 && counts[kBlack] * 2 > area;
      if (!shows) {
        report += std::string(a.what) + ": " + std::to_string(counts[kWhite]) + " white, " +
                  std::to_string(counts[kBlack]) + " black of " + std::to_string(area) + "; ";
      }
    }
    return report.empty();
  }

  std::string saved_;
  bool had_colours_ = false;
};

TEST_F(HighContrastTest, EveryTextOfTheSettingsWindowShowsUnderASchemeSetBeforeTheStart) {
  SetSchemeInRegistry();
  if (HasFatalFailure()) return;
  testing::ChildProcess agent;
  OpenSettings(agent);
  if (HasFatalFailure()) return;
  std::string report;
  EXPECT_TRUE(Eventually([&] { return AllTextsShow(report); }, 20s)) << report;
  KeepShot("wine-settings-high-contrast.png");
  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
