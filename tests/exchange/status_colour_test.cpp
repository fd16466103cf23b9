/*
 * Runs FARBE_AKTIV over a table of flag combinations and compares the colours it hands to a
 * DrawingArea. Besides its first argument the result depends on the globals SERVER_OK, DOWNLOAD_OK
 * and UPLOAD_OK, so each row sets all three before the call, and ResetAgentState() follows the
 * loop.
 */
#include "agent/exchange/status_colour.h"

#include <gtest/gtest.h>

#include "agent/state/state.h"

namespace kovalo {
namespace {

struct RecordingArea : DrawingArea {
  void setColorBG(int colour) override { colours.push_back(colour); }
  std::vector<int> colours;
};

TEST(StatusColourTest, FirstMatchingRowWins) {
  struct Case {
    bool akt, server, download, upload;
    int colour;
  };
  const Case cases[] = {
      {true, false, false, false, 7},  // in flight, whatever the flags say
      {false, false, true, true, 4},   // no answer beats everything else
      {false, false, false, true, 4},  //
      {false, true, true, true, 5},    //
      {false, true, true, false, 3},   //
      {false, true, false, true, 3},   //
  };
  for (const Case& c : cases) {
    SERVER_OK = c.server;
    DOWNLOAD_OK = c.download;
    UPLOAD_OK = c.upload;
    RecordingArea area;
    FARBE_AKTIV(c.akt, &area);
    // Comparing the whole vector also requires exactly one setColorBG call per row.
    EXPECT_EQ(area.colours, std::vector<int>{c.colour})
        << c.akt << c.server << c.download << c.upload;
  }
  ResetAgentState();
}

}  // namespace
}  // namespace kovalo
