// Which platform the program asks Qt for: the X server of a Wayland session
// unless somebody chose, and nothing forced where no X server is offered.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/qt/session_platform.h"

namespace {

using platform::gui::qt::WantsX11OnWayland;

// Runs WantsX11OnWayland over a table of made-up environments and command lines. The environment
// goes in as a lookup function, so the real one is neither read nor changed and the result doesn't
// depend on the session the tests run in.
TEST(SessionPlatform, X11OnlyInAWaylandSessionWithAnXServerAndNoChoice) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    bool x11;
  };
  const std::map<std::string, std::string> wayland = {
      {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}};
  // Assigning through env[name] replaces a variable the base session already has, where insert
  // would keep the old value: with DISPLAY set to "", the ":0" is gone.
  auto with = [&](std::initializer_list<std::pair<const std::string, std::string>> more) {
    std::map<std::string, std::string> env = wayland;
    for (const auto& [name, value] : more) env[name] = value;
    return env;
  };
  const Case cases[] = {
      {"Wayland session with XWayland", wayland, {"kovalo_agent"}, true},
      {"only the Wayland socket", {{"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":1"}}, {}, true},
      {"only the session type", {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}}, {}, true},
      {"plain X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {}, false},
      {"no session at all", {}, {}, false},
      {"the user chose a platform", with({{"QT_QPA_PLATFORM", "wayland"}}), {}, false},
      {"the tests chose one", with({{"QT_QPA_PLATFORM", "offscreen"}}), {}, false},
      {"an empty choice is none", with({{"QT_QPA_PLATFORM", ""}}), {}, true},
      {"-platform on the command line", wayland, {"kovalo_agent", "-platform", "wayland"}, false},
      {"--platform on the command line", wayland, {"kovalo_agent", "--platform", "xcb"}, false},
      {"other arguments", wayland, {"kovalo_agent", "test=ja"}, true},
      {"no X server to go through", with({{"DISPLAY", ""}}), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Answers as getenv does: null for a variable that is absent, "" for one that is set but
    // empty. The table needs both. The returned pointer refers to the string inside c.env, which
    // outlives the call.
    const auto env = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(WantsX11OnWayland(env, c.args), c.x11);
  }
}

}  // namespace
