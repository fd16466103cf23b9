// A tick whose download cycle throws, on the timer's own thread as in the
// agent: the journal says what it was, once, the rest of that tick runs,
// and the ticks go on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/app/tick.h"
#include "agent/state/state.h"
#include "platform/timer.h"
#include "tests/support/journal_lines.h"
#include "tests/support/temp_folder.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> JournalLines() {
  return testing::JournalLinesWithoutStamps(FILEPATH + "journal.log");
}

TEST(TickFailureTest, AThrowingTickIsJournaledAndTheNextTickRuns) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string line;
  };
  const Case cases[] = {
      {"a standard exception", [] { (void)std::stoll("kein Zeitstempel"); },
       "Agent    Fehler im Takt: stoll"},
      {"one without a text", [] { throw std::runtime_error(""); },
       "Agent    Fehler im Takt: Ausnahme ohne Text"},
      {"something else thrown", [] { throw 42; }, "Agent    Fehler im Takt: unbekannte Ausnahme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder data;
    ResetAgentState();
    FILEPATH = data.Path() + "/";
    aConf = Assoc::New();
    AKN_ERRORS = Assoc::New();
    JournalTickFailures();
    std::atomic<int> downloads{0};
    std::atomic<int> uploads{0};
    SetCyclesForTesting({[&] {
                           if (++downloads == 1) c.fail();
                         },
                         [&] { ++uploads; }});
    platform::SetTimerEvent(1, [] { TIMER(nullptr, nullptr); });
    // Two whole ticks after the one that threw.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (uploads < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    platform::SetTimerEvent(0, [] {});
    SetCyclesForTesting({});
    EXPECT_GE(uploads.load(), 2) << "the ticks stopped at the exception";
    EXPECT_EQ(uploads.load(), downloads.load()) << "the upload of the tick that threw ran too";
    EXPECT_EQ(JournalLines(), std::vector<std::string>{c.line});
  }
  platform::SetTimerErrorHook({});
}

}  // namespace
}  // namespace kovalo
