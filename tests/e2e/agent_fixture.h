// The real kovalo_agent under a private X server, with its own data folder
// and the reference service.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/binaries.h"
#include "tests/support/child_process.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace kovalo {

class AgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb_.Running());
    ASSERT_TRUE(service_.Running()) << service_.ServerLog();
    data_ = appdata_.Path() + "/kovalo_agent/";
  }

  // Writes config.ini with a key so that the agent starts without prompting.
  void Configure(const std::string& extra = "") {
    mkdir(data_.c_str(), 0700);
    mkdir((data_ + "download").c_str(), 0700);
    mkdir((data_ + "upload").c_str(), 0700);
    ASSERT_TRUE(
        testing::WriteBytes(data_ + "config.ini", "key = 4711-ABC\r\nuploadfile = " + data_ +
                                                      "upload/frei.txt\r\ndownloads = " + data_ +
                                                      "download/\r\nagent = 1\r\n" + extra));
  }

  testing::ChildLaunch AgentLaunch(const std::string& log_name) const {
    testing::ChildLaunch launch;
    launch.program = testing::AgentBinary();
    launch.env = {{"DISPLAY", xvfb_.Display()},
                  {"APPDATA", appdata_.Path()},
                  {"KOVALO_SERVICE_URL", service_.BaseUrl()}};
    launch.unset_env = {"QT_QPA_PLATFORM"};
    launch.stdout_path = appdata_.File(log_name + ".out");
    launch.stderr_path = appdata_.File(log_name + ".err");
    return launch;
  }
  bool StartAgent(testing::ChildProcess& agent, const std::string& log_name = "agent") {
    return agent.Start(AgentLaunch(log_name));
  }
  // For a start that showed nothing: whether the agent still runs or how it
  // ended, whether its display is still there, and what it wrote to
  // standard error.
  std::string StartReport(testing::ChildProcess& agent, const std::string& log_name = "agent") {
    std::string report;
    if (agent.Running()) {
      report = "the agent still runs";
    } else {
      const std::optional<int> status = agent.ExitStatus();
      report = "the agent ended with status " + (status ? std::to_string(*status) : "unknown");
    }
    report += "; display " + xvfb_.Display() + (xvfb_.Running() ? " is up" : " is gone");
    return report + "; its standard error:\n" +
           testing::ReadBytes(appdata_.File(log_name + ".err"));
  }

  // Runs a command on the private display; its standard output.
  std::string OnDisplay(const std::string& command) const {
    std::string out;
    const std::string line = "DISPLAY=" + xvfb_.Display() + " " + command + " 2>/dev/null";
    if (FILE* p = popen(line.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  // The colour of one screen pixel as six hexadecimal digits, "00FFFF".
  std::string Pixel(int x, int y) const {
    const std::string shot = appdata_.File("shot.png");
    if (!xvfb_.Screenshot(shot)) return "";
    return OnDisplay("/usr/bin/convert " + shot + " -format '%[hex:p{" + std::to_string(x) + "," +
                     std::to_string(y) + "}]' info:");
  }
  // Inside the square, clear of the marks that tell states apart without
  // colour (frame at the edge, notch lower left, dash across the middle).
  std::string SquareColour() const { return Pixel(1913, 2); }

  // Polls `done` until it holds or `limit` has passed. Limits are generous:
  // a sanitizer build on a busy machine starts a window many times slower
  // than a plain one, and a passing wait ends as soon as its state is there.
  static bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return done();
  }
  // Waits for the message box of that text (its title on the display) and
  // confirms it with Return; false when none appeared.
  bool CloseMessage(const std::string& text) const {
    std::string box;
    if (!Eventually(
            [&] {
              box = OnDisplay("xdotool search --name '" + text + "'");
              return !box.empty();
            },
            std::chrono::seconds(60)))
      return false;
    OnDisplay("xdotool key --window " + box.substr(0, box.find('\n')) + " Return");
    return true;
  }

  bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

  // Download requests that reached the service so far.
  std::size_t DownloadRequests() const {
    std::size_t n = 0;
    for (const testing::RecordedRequest& request : service_.Requests("key20"))
      n += request.Field("anf") == "agdn";
    return n;
  }

  testing::Xvfb xvfb_;
  testing::ReferenceService service_;
  testing::TempFolder appdata_;
  std::string data_;
};

}  // namespace kovalo
