// The real agent in a data folder whose path holds letters of several
// scripts, from the first start through the key prompt to both exchanges.
#include <sys/stat.h>

#include <filesystem>

#include "platform/codepage.h"
#include "tests/e2e/agent_fixture.h"
#include "tests/support/x11_window.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

// Polish, Cyrillic and Chinese letters, as the system spells them (UTF-8).
const std::string kUserFolder =
    "/\xC5\x81ukasz \xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
    "\xE6\x9D\x8E\xE9\x9B\xB7";

class LocalNamesTest : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    appdata_path_ = appdata_.Path() + kUserFolder;
    ASSERT_EQ(mkdir(appdata_path_.c_str(), 0700), 0);
    data_ = appdata_path_ + "/kovalo_agent/";
  }
  testing::ChildLaunch Launch() const {
    testing::ChildLaunch launch = AgentLaunch("agent");
    for (auto& [name, value] : launch.env) {
      if (name == "APPDATA") value = appdata_path_;
    }
    return launch;
  }
  // The one window of that title, as xdotool names it; empty when none.
  std::string WindowNamed(const std::string& title_pattern) const {
    const std::string all =
        OnDisplay("xdotool search --onlyvisible --name '" + title_pattern + "'");
    return all.substr(0, all.find('\n'));
  }
  // A real pointer click at a spot of the window's client area, from its
  // top left-hand corner.
  void ClickAt(const std::string& window, int x, int y) const {
    OnDisplay("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 1");
  }

  std::string appdata_path_;
};

TEST_F(LocalNamesTest, FirstStartTakesTheTypedKeyAtOnceAndExchangesInThatFolder) {
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=Buchung+M%FCller.txt&txt1=B1");
  testing::ChildProcess agent;
  ASSERT_TRUE(agent.Start(Launch()));

  // The data folder and its default file are made where the user's folder
  // is, not beside it.
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "config.ini"); }, 20s));
  EXPECT_EQ(testing::ReadBytes(data_ + "config.ini"),
            "key = \r\nuploadfile = " + data_ + "upload/frei.txt\r\nuploadobjfile = " + data_ +
                "upload/objekt.txt\r\ndownloads = " + data_ + "download/\r\nagent = 1\r\n");

  // The key prompt, then the settings window: the key is typed and saved,
  // the window closed as its close button would.
  // The prompt's box sits in the middle of the screen: Return is pressed
  // there (the pointer gives it the keyboard) until the settings window
  // shows.
  std::string settings;
  ASSERT_TRUE(Eventually(
      [&] {
        settings = WindowNamed("^Kovalo Agent 1\\.0\\.5");
        if (!settings.empty()) return true;
        if (!OnDisplay("xdotool search --name '^kovalo_agent$'").empty()) {
          OnDisplay("xdotool mousemove 960 500 key Return");
        }
        return false;
      },
      30s));
  ClickAt(settings, 292, 43);  // the key field
  OnDisplay("xdotool type --delay 20 '4711-ABC'");
  ClickAt(settings, 74, 246);  // "Speichern"
  ASSERT_TRUE(Eventually(
      [&] { return testing::ReadBytes(data_ + "config.ini").starts_with("key = 4711-ABC\r\n"); },
      10s))
      << testing::ReadBytes(data_ + "config.ini");
  ASSERT_TRUE(testing::WriteBytes(data_ + "upload/frei.txt", "belegt"));
  ASSERT_TRUE(testing::RequestWindowClose(xvfb_.Display(), settings));

  // The first tick uses the new key: both exchanges succeed.
  // Sent (it goes under its sending name first, so the folder empties only
  // once the service took it) and deleted.
  ASSERT_TRUE(Eventually(
      [&] {
        return !Exists(data_ + "upload/frei.txt") && std::filesystem::is_empty(data_ + "upload");
      },
      30s))
      << "the upload file in the folder of any script is sent and deleted";
  EXPECT_EQ(testing::ReadBytes(data_ + "download/Buchung M\xC3\xBCller.txt"), "B1");
  const std::string log = testing::ReadBytes(data_ + "download.log");
  EXPECT_EQ(log.find("Fehler"), std::string::npos) << log;
  EXPECT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 10s)) << SquareColour();

  const auto uploads = service_.Requests("key20");
  bool sent_upload = false;
  for (const auto& request : uploads) {
    if (request.raw.find("anf=agup") == std::string::npos) continue;
    sent_upload = true;
    // The service gets the path in its own code page, with '?' for the
    // letters that it cannot hold.
    for (const auto& [name, value] : request.fields) {
      if (name != "filename") continue;
      EXPECT_EQ(value, appdata_.Path() +
                           "/?ukasz ??????? ?"
                           "?/kovalo_agent/upload/frei.txt");
      EXPECT_EQ(value, platform::LocalToAnsi(data_ + "upload/frei.txt"));
    }
  }
  EXPECT_TRUE(sent_upload);

  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(10s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
