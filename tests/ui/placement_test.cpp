// Window placement and the help address: pure functions, no windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "agent/ui/help.h"
#include "platform/gui/common/desktop_layout.h"

namespace {

using kovalo::CenterPos;
using kovalo::HelpAddress;
using kovalo::TopRightPos;
using platform::gui::Point;
using platform::gui::Rect;
using platform::gui::Size;
using platform::gui::common::DesktopLayout;
using platform::gui::common::PixelRect;

TEST(CenterPos, CentresRaisedAndKeptBelowTheTop) {
  struct Case {
    Size window;
    Size area;
    Point expected;
  };
  const Case cases[] = {
      // the configuration window on a full-HD desktop: (1080-25-278)/2 = 388.5
      {{496, 278}, {1920, 1080}, {712, 418}},
      {{1020, 730}, {1024, 768}, {2, 36}},
      // top edge would pass the area: pinned to the top, then raised anyway;
      // -155/2 is cut towards zero (-77), not floored (-78)
      {{1020, 730}, {1024, 600}, {2, -100}},
      {{120, 65}, {800, 600}, {340, 285}},
      // wider and taller than the area: centred over it, x negative
      {{1000, 900}, {800, 600}, {-100, -270}},
      // odd width difference: 3/2 cut to 1
      {{797, 100}, {800, 600}, {1, 267}},
      // as tall as the area less the allowance: sits on the bottom edge
      {{100, 575}, {800, 600}, {350, 30}},
      // the notification box keeps its fractional width; x is still whole
      {{225.2, 65}, {800, 800}, {287, 385}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.width << "x" << c.window.height << " in "
                                    << c.area.width << "x" << c.area.height);
    EXPECT_EQ(CenterPos(c.window, c.area), c.expected);
  }
}

TEST(Placement, SquareAndCentredWindowsLandOnThePrimaryScreen) {
  // Screens as the window system reports them (top-left origin, y down),
  // the primary first; where the square and the settings window must then
  // appear, in the same terms.
  struct Case {
    const char* what;
    std::vector<PixelRect> screens;
    PixelRect square;
    PixelRect settings;
  };
  const Case cases[] = {
      {"one screen", {{0, 0, 1920, 1080}}, {1908, 0, 12, 12}, {712, 384, 496, 278}},
      {"a taller screen to the left",
       {{1280, 0, 1920, 1080}, {0, 0, 1280, 1440}},
       {3188, 0, 12, 12},
       {1992, 384, 496, 278}},
      {"a screen above",
       {{0, 1080, 1920, 1080}, {0, 0, 1920, 1080}},
       {1908, 1080, 12, 12},
       {712, 1464, 496, 278}},
      {"screens left of and above the origin",
       {{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}},
       {1908, 0, 12, 12},
       {712, 384, 496, 278}},
      {"off every edge, with screens left, above and lower right",
       {{1280, 400, 1920, 1080}, {0, 0, 1280, 1024}, {1400, 0, 1024, 400}, {3200, 900, 800, 1200}},
       {3188, 400, 12, 12},
       {1992, 784, 496, 278}},
      {"a smaller primary screen right of a larger one",
       {{2560, 300, 1280, 1024}, {0, 0, 2560, 1440}},
       {3828, 300, 12, 12},
       {2952, 656, 496, 278}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DesktopLayout desktop(c.screens, 0);
    const Rect primary = desktop.PrimaryScreen();
    EXPECT_EQ(desktop.ToSystem(primary), c.screens[0]);

    const Size square{12, 12};
    EXPECT_EQ(desktop.ToSystem({TopRightPos(square, primary), square}), c.square);
    const Size settings{496, 278};
    EXPECT_EQ(desktop.ToSystem({CenterPos(settings, primary), settings}), c.settings);
  }
}

TEST(Placement, WindowsTheScreensLeftBehindComeBackToThePrimaryScreen) {
  // After a change of the screens: a window that can still be seen and
  // grabbed stays where the user left it; one that cannot comes back,
  // centred on the primary screen. System terms throughout.
  const std::vector<PixelRect> laptop = {{0, 0, 1280, 800}};
  const std::vector<PixelRect> docked = {{1280, 0, 1920, 1080}, {0, 0, 1280, 800}};
  struct Case {
    const char* what;
    std::vector<PixelRect> screens;
    PixelRect frame;
    std::optional<PixelRect> expected;
  };
  const Case cases[] = {
      {"wholly on the screen", laptop, {100, 100, 496, 278}, std::nullopt},
      {"touching the right and bottom edges", laptop, {784, 522, 496, 278}, std::nullopt},
      {"on a screen that was undocked",
       laptop,
       {1992, 384, 496, 278},
       PixelRect{392, 261, 496, 278}},
      {"the square of a larger screen", laptop, {1908, 0, 12, 12}, PixelRect{634, 394, 12, 12}},
      {"right half beyond the edge", laptop, {1000, 100, 496, 278}, PixelRect{392, 261, 496, 278}},
      {"title bar above the top", laptop, {100, -40, 496, 278}, PixelRect{392, 261, 496, 278}},
      {"straddling two screens", docked, {1100, 100, 496, 278}, std::nullopt},
      {"in the gap below the smaller screen",
       docked,
       {100, 900, 496, 100},
       PixelRect{1992, 490, 496, 100}},
      {"larger than the primary screen", laptop, {-50, -50, 1400, 900}, PixelRect{0, 0, 1400, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DesktopLayout(c.screens, 0).BroughtBack(c.frame), c.expected);
  }
  EXPECT_EQ(DesktopLayout().BroughtBack({5000, 5000, 10, 10}), std::nullopt)
      << "without screens there is nowhere to bring it";
}

TEST(Placement, PrimaryScreenPickedByIndex) {
  const std::vector<PixelRect> screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  const DesktopLayout desktop(screens, 1);
  EXPECT_EQ(desktop.DesktopSize(), (Size{3200, 1080}));
  EXPECT_EQ(desktop.PrimaryScreen(), (Rect{{1280, 0}, {1920, 1080}}));
  // An index past the list falls back to the first screen; no screen at all
  // is an empty desktop.
  EXPECT_EQ(DesktopLayout(screens, 7).PrimaryScreen(), (Rect{{0, 56}, {1280, 1024}}));
  EXPECT_EQ(DesktopLayout({}, 0).PrimaryScreen(), (Rect{}));
}

class ServiceUrl {
 public:
  explicit ServiceUrl(const char* value) {
    if (const char* old = std::getenv("KOVALO_SERVICE_URL")) saved_ = old;
    if (value != nullptr) {
      ::setenv("KOVALO_SERVICE_URL", value, 1);
    } else {
      ::unsetenv("KOVALO_SERVICE_URL");
    }
  }
  ~ServiceUrl() {
    if (saved_) {
      ::setenv("KOVALO_SERVICE_URL", saved_->c_str(), 1);
    } else {
      ::unsetenv("KOVALO_SERVICE_URL");
    }
  }
  ServiceUrl(const ServiceUrl&) = delete;
  ServiceUrl& operator=(const ServiceUrl&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(HelpAddress, TopicLowerCasedTrimmedAndEncoded) {
  const ServiceUrl unset(nullptr);
  const std::string base = HelpAddress("");
  ASSERT_TRUE(base.starts_with("https://")) << base;
  ASSERT_TRUE(base.ends_with("/hilfe.php")) << base;

  struct Case {
    std::string thema;
    std::string query;
  };
  const Case cases[] = {
      {"agent", "?t=agent"},
      {"Agent Requestlog", "?t=agent+requestlog"},
      {"  Agent  ", "?t=agent"},
      {"", ""},
      {"  ", ""},
      {"B\xE4ren", "?t=b%E4ren"},
      {"\xC4rger", "?t=%E4rger"},  // upper-case umlaut lower-cased first
      {"a&t=b/c", "?t=a%26t%3Db%2Fc"},
      {"x_y-z.1", "?t=x_y-z.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thema);
    EXPECT_EQ(HelpAddress(c.thema), base + c.query);
  }
}

TEST(HelpAddress, ServiceUrlReplacesSchemeAndHost) {
  const ServiceUrl url("http://127.0.0.1:9431");
  EXPECT_EQ(HelpAddress("agent"), "http://127.0.0.1:9431/hilfe.php?t=agent");
  EXPECT_EQ(HelpAddress(""), "http://127.0.0.1:9431/hilfe.php");
}

}  // namespace
