// A data folder, a configuration and the reference service for the cycles.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "agent/exchange/drawing_area.h"
#include "agent/state/journal.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "tests/support/reference_service.h"
#include "tests/support/temp_folder.h"

namespace kovalo {

// Keeps the whole sequence of colours, so a test can check the last one or prove that a cycle set
// exactly one.
struct RecordingArea : DrawingArea {
  void setColorBG(int colour) override { colours.push_back(colour); }
  std::vector<int> colours;
};

class ExchangeTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "4711-ABC";
  static constexpr const char* kSerial = "4711";

  // The service must be up before its address goes into the environment, and the globals are
  // filled only after ResetAgentState, so the reset cannot wipe them.
  void SetUp() override {
    ASSERT_TRUE(service_.Running()) << service_.ServerLog();
    setenv("KOVALO_SERVICE_URL", service_.BaseUrl().c_str(), 1);
    ResetAgentState();
    FILEPATH = data_.Path() + "/";
    downloads_ = FILEPATH + "download/";
    ASSERT_TRUE(testing::WriteBytes(FILEPATH + ".keep", ""));
    mkdir(downloads_.c_str(), 0700);
    aConf = Assoc::New();
    aConf->s("key", kKey).s("downloads", downloads_).s("agent", "1");
    AKN_ERRORS = Assoc::New();
    platform::SetClockForTesting([] { return kNow; });
  }
  void TearDown() override {
    platform::SetClockForTesting({});
    unsetenv("KOVALO_SERVICE_URL");
  }

  // TIMESTAMP() of the fixed clock.
  static std::string ExpectedTim() {
    using namespace std::chrono;
    // Worked out apart from the agent's own clock code: 16.12.2026 is day 20803 after 1.1.1970, so
    // 20803 * 86400 + 36000 gives 1797415200. The 10 hours are added with no time zone offset.
    const auto days = sys_days{year{2026} / 12 / 16} - sys_days{year{1970} / 1 / 1};
    return std::to_string(days.count() * 86400LL + 10 * 3600);
  }
  static std::string Read(const std::string& path) { return testing::ReadBytes(path); }
  // The journal's lines, without the time stamp of the fixed clock, in the
  // program's code page as the expectations are written (the file is
  // UTF-8).
  static std::vector<std::string> JournalLines() {
    const std::string text = Read(FILEPATH + kJournalName);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only text closed by CR LF counts as a line; an unfinished tail is dropped.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = text.substr(start, end - start);
      const std::string stamp = "16.12.2026 10:00:00 ";
      if (line.starts_with(stamp)) line.erase(0, stamp.size());
      lines.push_back(platform::LocalToAnsi(line));
    }
    return lines;
  }

  // ExpectedTim and the stamp in JournalLines spell out this same moment by hand, so all three
  // must change together.
  static constexpr platform::LocalDateTime kNow{2026, 12, 16, 10, 0, 0};
  testing::ReferenceService service_;
  testing::TempFolder data_;
  std::string downloads_;
  RecordingArea area_;
};

}  // namespace kovalo
