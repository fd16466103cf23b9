// The square says its state in words too, with the time of the last exchange.
#include <gtest/gtest.h>

#include "agent/app/main_window.h"
#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/test_access.h"
#include "tests/support/toolkit.h"

namespace kovalo {
namespace {

// Each test gets a fresh dialog and reads its tool tip back after each change of the area. The tip
// depends on the colour number, the replaced clock and NO_ANSWER_REASON, so a test sets clock and
// reason first and the colour after them.
class StatusToolTipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::StartToolkit(); }
  // The replaced clock is process-wide: a fixed time left in place would reach later tests.
  void TearDown() override { platform::SetClockForTesting({}); }

  std::string ToolTip() {
    namespace gt = platform::gui::testing;
    return gt::ToolTipOf(gt::IdOf(*dialog_));
  }

  // A fixture member, so it outlives the area in the test body, which gets a raw pointer to it.
  std::shared_ptr<platform::gui::Dialog> dialog_ =
      platform::gui::Dialog::Create(nullptr, {0, 0}, {12, 12}, platform::gui::DialogSettings{});
};

TEST_F(StatusToolTipTest, NamesTheStateAndKeepsTheTimeOfTheLastExchange) {
  MainDrawingArea area(dialog_.get());
  platform::SetClockForTesting([] { return platform::LocalDateTime{2026, 12, 16, 9, 5, 7}; });
  area.setColorBG(7);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: Anfrage läuft\nLetzter Austausch: noch keiner\n"
            "zuletzt erfolgreich: noch nicht seit dem Start");
  area.setColorBG(4);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: Keine Antwort vom Dienst\nLetzter Austausch: 09:05:07\n"
            "zuletzt erfolgreich: noch nicht seit dem Start");

  // The clock moves on before colour 7 is set, so the old 09:05:07 in the tip shows that 7 stamps
  // no time.
  platform::SetClockForTesting([] { return platform::LocalDateTime{2026, 12, 16, 9, 6, 0}; });
  area.setColorBG(7);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: Anfrage läuft\nLetzter Austausch: 09:05:07\n"
            "zuletzt erfolgreich: noch nicht seit dem Start")
      << "a request in flight is not yet an exchange";
  // Colour 5 stamps both times: the exchange with seconds, the success with day and month instead.
  area.setColorBG(5);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: Verbindung in Ordnung\nLetzter Austausch: 09:06:00\n"
            "zuletzt erfolgreich: 16.12. 09:06");
  // A failure a day later still says when the last exchange went well.
  platform::SetClockForTesting([] { return platform::LocalDateTime{2026, 12, 17, 8, 0, 5}; });
  area.setColorBG(3);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: Fehler beim Austausch\nLetzter Austausch: 08:00:05\n"
            "zuletzt erfolgreich: 16.12. 09:06");
  // Replaces the whole tip, although both times have been recorded by now.
  area.ShowKeyMissing();
  EXPECT_EQ(ToolTip(), "Kovalo Agent: Kein Kundenschlüssel eingegeben");
}

TEST_F(StatusToolTipTest, NoAnswerSaysWhyWhileTheColourLasts) {
  MainDrawingArea area(dialog_.get());
  platform::SetClockForTesting([] { return platform::LocalDateTime{2026, 12, 16, 9, 5, 7}; });
  // The reason holds ü as the single byte 0xFC, the expected tip as UTF-8, so it must be converted
  // on the way.
  NO_ANSWER_REASON.Set("Zertifikat nicht vertrauensw\xFCrdig");
  area.setColorBG(4);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: keine Antwort: Zertifikat nicht vertrauenswürdig\n"
            "Letzter Austausch: 09:05:07\nzuletzt erfolgreich: noch nicht seit dem Start");
  area.setColorBG(3);
  EXPECT_EQ(ToolTip(),
            "Kovalo Agent: Fehler beim Austausch\nLetzter Austausch: 09:05:07\n"
            "zuletzt erfolgreich: noch nicht seit dem Start")
      << "a reason left over belongs to no other colour";
  // The reason outlasts the test, and colour 4 elsewhere expects the general text.
  NO_ANSWER_REASON.Set("");
}

}  // namespace
}  // namespace kovalo
