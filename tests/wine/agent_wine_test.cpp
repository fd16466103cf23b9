// The Windows build of the agent under Wine: first start, the square, the
// settings window, an exchange with the reference service in both
// directions, the notification box, a second start, and the orderly end on
// a close request and at the end of the session.
#include <algorithm>
#include <filesystem>

#include "tests/wine/wine_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

TEST_F(WineAgentTest, FirstStartWritesWindowsPathsShowsTheSquareAndAsksForTheKey) {
  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s))
      << testing::ReadBytes(appdata_.File("agent.err"));
  EXPECT_EQ(testing::ReadBytes(data_ + "config.ini"),
            "key = \r\nuploadfile = " + win_data_ +
                "upload\\frei.txt\r\nuploadobjfile = " + win_data_ +
                "upload\\objekt.txt\r\ndownloads = " + win_data_ + "download\\\r\nagent = 1\r\n");
  struct stat st {};
  EXPECT_EQ(stat((data_ + "download").c_str(), &st), 0);
  EXPECT_EQ(stat((data_ + "upload").c_str(), &st), 0);

  // The key prompt; the square shows the missing key in pink.
  std::string prompt;
  ASSERT_TRUE(Eventually(
      [&] {
        prompt = WindowTitled("kovalo_agent");
        return !prompt.empty();
      },
      30s));
  ASSERT_TRUE(Eventually([&] { return SquareColour() == "FF00FF"; }, 10s)) << SquareColour();
  ExpectSquareAtTopRight("FF00FF");

  // Confirmed, the settings window follows, centred on the screen.
  OnDisplay("xdotool key --window " + prompt + " Return");
  std::string settings;
  ASSERT_TRUE(Eventually(
      [&] {
        settings = WindowTitled("Kovalo Agent 1.0.5");
        return !settings.empty();
      },
      30s));
  const std::string geometry = OnDisplay("xdotool getwindowgeometry " + settings);
  EXPECT_NE(geometry.find("Position: 712,384"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 496x278"), std::string::npos) << geometry;
  std::this_thread::sleep_for(1s);
  KeepShot("wine-settings-first-start.png");

  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(WineAgentTest, SecondStartSaysSoAndEndsWithOne) {
  ConfigureForWindows();
  testing::ChildProcess first;
  ASSERT_TRUE(StartWineAgent(first, "first"));
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s));
  ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 30s)) << SquareColour();

  testing::ChildProcess second;
  ASSERT_TRUE(StartWineAgent(second, "second"));
  ASSERT_TRUE(CloseMessage("Der Kovalo Agent laeuft bereits!"));
  EXPECT_EQ(second.Wait(30s), 1);

  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(Exists(data_ + "kovalo.blk"));
  AskToClose();
  EXPECT_EQ(first.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(WineAgentTest, ExchangesBothWaysShowsTheBoxAndEndsInOrderOnACloseRequest) {
  ConfigureForWindows("disp_err_c = n\r\n");
  service_.QueueAnswer("key20",
                       "agent=1&serial=4711&files=1&file1=buchung.txt&txt1=Gr%FC%DFe%0D%0A");
  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));

  // Download: a booking file arrives through WinHTTP.
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "download/buchung.txt"); }, 60s))
      << testing::ReadBytes(appdata_.File("agent.err"));
  EXPECT_EQ(testing::ReadBytes(data_ + "download/buchung.txt"),
            "Gr\xFC\xDF"
            "e\r\n");
  ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 10s)) << SquareColour();
  ExpectSquareAtTopRight("00FFFF");
  KeepShot("wine-square.png");

  // Upload: the occupancy file is sent and vanishes. It goes under its
  // sending name before it is read, so its name going says nothing yet: the
  // request that carries it does, and then the folder is empty.
  ASSERT_TRUE(testing::WriteBytes(data_ + "upload/frei.txt", "1;2026-12-24;belegt\r\n"));
  const auto sent = [&] {
    for (const auto& request : service_.Requests("key20"))
      if (request.Field("dat") == "1;2026-12-24;belegt\r\n") return true;
    return false;
  };
  ASSERT_TRUE(Eventually(sent, 30s)) << service_.Requests("key20").size() << " requests";
  EXPECT_TRUE(Eventually([&] { return std::filesystem::is_empty(data_ + "upload"); }, 30s))
      << "the sent file is deleted";

  // A service error shows the notification box, pink, in the middle.
  service_.QueueAnswer("key20", "agent=1&serial=4711&errors=E1%3DKein+Zugriff+f%FCr+4711");
  ASSERT_TRUE(Eventually([&] { return service_.QueuedAnswers("key20") == 0; }, 30s));
  // Its top margin: 1080 - (CenterPos y 525 + height 65) = 490 is its top edge.
  EXPECT_TRUE(Eventually([&] { return Pixel(960, 495) == "FF00FF"; }, 5s)) << Pixel(960, 495);
  KeepShot("wine-notification-box.png");

  // A click on the square opens the settings window with the stored paths.
  OnDisplay("xdotool mousemove 1913 5 click 1 mousemove 100 100");
  ASSERT_TRUE(Eventually([&] { return !WindowTitled("Kovalo Agent 1.0.5").empty(); }, 30s));
  std::this_thread::sleep_for(1s);
  KeepShot("wine-settings-window.png");

  // "Download LOG" (at 248, 16 from the lower left of the drawing area,
  // inside a 3-pixel frame) opens the log viewer over it.
  OnDisplay("xdotool mousemove " + std::to_string(712 + 3 + 248 + 50) + " " +
            std::to_string(384 + 278 - 3 - 16 - 16) + " click 1 mousemove 100 100");
  ASSERT_TRUE(Eventually([&] { return !WindowTitled("Agent Requestlog").empty(); }, 30s));
  std::this_thread::sleep_for(1s);
  KeepShot("wine-log-viewer.png");

  // A close request with both windows open still ends in order.
  AskToClose();
  EXPECT_EQ(agent.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(WineAgentTest, EndOfTheSessionEndsTheAgentInOrder) {
  ConfigureForWindows();
  testing::ChildProcess agent;
  ASSERT_TRUE(StartWineAgent(agent));
  ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s));
  ASSERT_TRUE(Eventually([&] { return SquareColour() == "00FFFF"; }, 30s)) << SquareColour();
  Wine({"wine", "wineboot", "--end-session"}, 60);
  EXPECT_EQ(agent.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

}  // namespace
}  // namespace kovalo
