// Window placement and the help address: pure functions, no windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "agent/ui/help.h"

namespace {

using kovalo::CenterPos;
using kovalo::HelpAddress;
using platform::gui::Point;
using platform::gui::Size;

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
