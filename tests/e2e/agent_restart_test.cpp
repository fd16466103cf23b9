// Back after a crash: the program the user started is the monitor, the agent
// its child. A crash brings the agent back, with a journal line and a crash
// record; an orderly end, or the end of the session, does not; a crash loop
// gives up and the next start says so.
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the real agent, ends it in different ways and checks which ends bring it back. The process
// a test starts is normally the monitor: RunOf reads its child's pid from /proc, and NextRun polls
// that until another run is up, so a test hands in the pid it saw last to recognise a replacement.
// ::kill on that pid hits the agent alone, while ChildProcess::Kill goes to the started process.
// Results are then read from the exit status and from what the runs leave in the data folder:
// journal, crash records and kovalo.blk.
class AgentRestartTest : public AgentTest {
 protected:
  // The agent run under the monitor `monitor`; -1 while there is none.
  static pid_t RunOf(pid_t monitor) {
    // The kernel lists children per thread, and the main thread's id equals the pid, hence the
    // number twice in the path. A child started from another thread of the monitor would not show
    // up here.
    std::ifstream children("/proc/" + std::to_string(monitor) + "/task/" + std::to_string(monitor) +
                           "/children");
    pid_t pid = -1;
    // The state of the stream decides, not the value: with no child or no such process the read
    // fails and -1 comes back. Of several children only the first would be seen.
    return children >> pid ? pid : -1;
  }
  // Waits for an agent run other than `before` that holds the lock.
  pid_t NextRun(pid_t monitor, pid_t before) {
    // Declared outside the lambda so that the pid seen last is still known after the wait.
    pid_t run = -1;
    Eventually(
        [&] {
          // The pid is read afresh on each poll, since the child changes while we wait. An empty
          // or black square colour counts as not yet painted.
          run = RunOf(monitor);
          return run > 0 && run != before && Exists(data_ + "kovalo.blk") && SquareColour() != "" &&
                 SquareColour() != "000000";
        },
        60s);
    // If the old run is still there when the wait runs out, the caller gets -1 and its check for a
    // pid above 0 fails.
    return run != before ? run : -1;
  }
  std::string JournalText() const { return testing::ReadBytes(data_ + "journal.log"); }
  std::vector<std::string> CrashRecords(const std::string& ext = ".txt") const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code a missing folder gives an empty list instead of an exception, so a test
    // without a crash can ask too.
    for (const auto& entry : fs::directory_iterator(data_ + "absturz", error)) {
      const std::string name = entry.path().filename().string();
      // The prefix keeps out other text files in the folder, such as neustart_aufgegeben.txt.
      if (name.starts_with("absturz-") && name.ends_with(ext)) names.push_back(name);
    }
    // Directory order is unspecified. The names carry date and time, so sorting by name puts the
    // oldest crash first.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(AgentRestartTest, AFatalSignalBringsTheAgentBackWithAJournalLineAndACrashRecord) {
  Configure();
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  pid_t run = NextRun(agent.Pid(), -1);
  ASSERT_GT(run, 0) << StartReport(agent);
  // The order matters: the records are checked below with SIGSEGV as the older and SIGABRT as the
  // newer one.
  for (const char* name : {"SIGSEGV", "SIGABRT"}) {
    SCOPED_TRACE(name);
    const int sig = std::string(name) == "SIGSEGV" ? SIGSEGV : SIGABRT;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run, sig), 0);
    const pid_t next = NextRun(agent.Pid(), run);
    ASSERT_GT(next, 0) << StartReport(agent);
    std::cout << "[ figure   ] " << name << ": back after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - t0)
                     .count()
              << " ms\n";
    // The next signal must go to the replacement, as the old pid is gone.
    run = next;
    EXPECT_NE(JournalText().find(std::string("vorheriger Lauf unerwartet beendet: ") + name),
              std::string::npos)
        << JournalText();
  }
  EXPECT_EQ(SquareColour(), "00FFFF");
  const std::string journal = JournalText();
  std::size_t lines = 0;
  // Counts the word in the whole journal, so a line repeated by a later run would push the count
  // above 2.
  for (std::size_t at = journal.find("unerwartet"); at != std::string::npos;
       at = journal.find("unerwartet", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << "one line per crash, not again at the restart: " << journal;
  const std::vector<std::string> records = CrashRecords();
  ASSERT_EQ(records.size(), 2u);
  // Named for the local time of the crash: the date of now, or of a minute
  // ago for a test that ran over midnight.
  const auto day = [](std::time_t at) {
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&at));
    return std::string(text);
  };
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : records) {
    EXPECT_TRUE(std::regex_match(name, std::regex("absturz-[0-9]{8}-[0-9]{6}\\.txt"))) << name;
    // "absturz-" has 8 characters, so in absturz-20300131-235959.txt the 8 characters from
    // position 8 are the date, 20300131.
    EXPECT_TRUE(name.substr(8, 8) == day(now) || name.substr(8, 8) == day(now - 60)) << name;
  }
  const std::string first = testing::ReadBytes(data_ + "absturz/" + records[0]);
  EXPECT_NE(first.find("Signal: SIGSEGV (11)"), std::string::npos) << first;
  EXPECT_NE(first.find("Backtrace"), std::string::npos) << first;
  EXPECT_NE(first.find("kovalo_agent("), std::string::npos) << "frames of the program itself";
  EXPECT_NE(testing::ReadBytes(data_ + "absturz/" + records[1]).find("Signal: SIGABRT (6)"),
            std::string::npos);

  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
}

TEST_F(AgentRestartTest, ALostDisplayConnectionWhileTheSessionGoesOnBringsItBack) {
  Configure();
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  const pid_t run = NextRun(agent.Pid(), -1);
  ASSERT_GT(run, 0) << StartReport(agent);
  // The X server closes the agent's connection and goes on serving others.
  const std::string square = OnDisplay("xdotool search --onlyvisible --class kovalo_agent");
  ASSERT_FALSE(square.empty());
  // xdotool prints one window id per line and the first is enough. With a single line and no line
  // break, find gives npos and substr keeps the whole text.
  OnDisplay("xkill -id " + square.substr(0, square.find('\n')));
  ASSERT_GT(NextRun(agent.Pid(), run), 0) << StartReport(agent);
  // Status 1 from the toolkit (a leak checker may turn it into its own).
  EXPECT_NE(JournalText().find("vorheriger Lauf unerwartet beendet: Exit-Status "),
            std::string::npos)
      << JournalText();
  agent.Kill(SIGTERM);
  EXPECT_EQ(agent.Wait(30s), 0);
}

TEST_F(AgentRestartTest, AnOrderlyEndOfTheRunAloneIsNotUndone) {
  Configure();
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  const pid_t run = NextRun(agent.Pid(), -1);
  ASSERT_GT(run, 0) << StartReport(agent);
  // SIGTERM to the agent alone, not to the monitor: a quit request all the same.
  ASSERT_EQ(::kill(run, SIGTERM), 0);
  // Wait is on the monitor, although only its child got the signal.
  EXPECT_EQ(agent.Wait(30s), 0) << "the monitor ends with its agent";
  EXPECT_FALSE(Exists(data_ + "kovalo.blk"));
  const std::string journal = JournalText();
  EXPECT_NE(journal.find("beendet"), std::string::npos);
  EXPECT_EQ(journal.find("unerwartet"), std::string::npos) << journal;
  EXPECT_TRUE(CrashRecords().empty());
}

TEST_F(AgentRestartTest, TheEndOfTheSessionEndsTheMonitorToo) {
  Configure();
  // A display of the test's own, so that it can be taken away while the fixture's xvfb_ stays up.
  auto display = std::make_unique<testing::Xvfb>();
  ASSERT_TRUE(display->Running());
  testing::ChildLaunch launch = AgentLaunch("agent");
  for (auto& [name, value] : launch.env) {
    if (name == "DISPLAY") value = display->Display();
  }
  testing::ChildProcess agent;
  ASSERT_TRUE(agent.Start(launch));
  // NextRun does not fit here: it also waits for SquareColour, which cannot be told to look at
  // this other display.
  ASSERT_TRUE(
      Eventually([&] { return RunOf(agent.Pid()) > 0 && Exists(data_ + "kovalo.blk"); }, 60s))
      << StartReport(agent);
  display.reset();  // the session's X server goes
  EXPECT_EQ(agent.Wait(60s), 0) << "no agent to bring back without a display";
  EXPECT_NE(JournalText().find("beendet mit der Sitzung"), std::string::npos) << JournalText();
  EXPECT_EQ(JournalText().find("unerwartet"), std::string::npos) << JournalText();
}

TEST_F(AgentRestartTest, ACrashNoMonitorSawIsJournaledAtTheNextStart) {
  Configure();
  {
    testing::ChildLaunch alone = AgentLaunch("alone");
    // With this variable the started process is the agent itself, so the Kill below hits it
    // directly.
    alone.env.emplace_back("KOVALO_OHNE_UEBERWACHUNG", "1");
    testing::ChildProcess agent;
    ASSERT_TRUE(agent.Start(alone));
    ASSERT_TRUE(Eventually([&] { return Exists(data_ + "kovalo.blk"); }, 60s))
        << StartReport(agent, "alone");
    EXPECT_EQ(RunOf(agent.Pid()), -1) << "no monitor, no child";
    agent.Kill(SIGSEGV);
    // An end by signal is reported as 128 plus its number, for SIGSEGV 128 + 11 = 139.
    EXPECT_EQ(agent.Wait(30s), 128 + SIGSEGV);
  }
  ASSERT_EQ(CrashRecords().size(), 1u);
  // The record exists already, but the journal line is left to the next start.
  EXPECT_EQ(JournalText().find("unerwartet"), std::string::npos);

  // Two starts: the first has to write the line, the second must not write it again.
  for (int start = 1; start <= 2; ++start) {
    testing::ChildProcess next;
    ASSERT_TRUE(StartAgent(next, "next" + std::to_string(start)));
    ASSERT_GT(NextRun(next.Pid(), -1), 0) << StartReport(next, "next" + std::to_string(start));
    next.Kill(SIGTERM);
    EXPECT_EQ(next.Wait(30s), 0);
  }
  const std::string journal = JournalText();
  const std::string crash_line = "vorheriger Lauf unerwartet beendet: SIGSEGV";
  const std::size_t line = journal.find(crash_line);
  ASSERT_NE(line, std::string::npos) << journal;
  // crash_line contains the searched word itself, so the search goes on behind it.
  EXPECT_EQ(journal.find("unerwartet", line + crash_line.size()), std::string::npos)
      << "once, " << journal;
}

TEST_F(AgentRestartTest, ACrashLoopGivesUpAndTheNextStartSaysSo) {
  Configure();
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  pid_t run = NextRun(agent.Pid(), -1);
  ASSERT_GT(run, 0) << StartReport(agent);
  for (int crash = 1; crash <= 5; ++crash) {
    SCOPED_TRACE(crash);
    ASSERT_EQ(::kill(run, SIGSEGV), 0);
    // No replacement follows the fifth crash, and NextRun would wait its full 60 s for one.
    if (crash == 5) break;
    run = NextRun(agent.Pid(), run);
    ASSERT_GT(run, 0) << StartReport(agent);
  }
  // Status 1 tells giving up from the orderly ends, which give 0.
  EXPECT_EQ(agent.Wait(60s), 1) << "the monitor gives up";
  EXPECT_NE(JournalText().find("nicht mehr neu gestartet"), std::string::npos) << JournalText();
  // Five crashes, yet three records: older ones are removed as new ones come.
  EXPECT_EQ(CrashRecords().size(), 3u) << "the newest three are kept";

  // The next start tells the user, once, and runs.
  testing::ChildProcess next;
  ASSERT_TRUE(StartAgent(next, "next"));
  ASSERT_TRUE(Eventually(
      [&] { return !OnDisplay("xdotool search --onlyvisible --name '^Kovalo Agent$'").empty(); },
      60s))
      << StartReport(next, "next");
  // The picture is taken only when the variable is set and while the message is still open.
  if (const char* keep = std::getenv("KOVALO_SHOT_DIR"))
    xvfb_.Screenshot(std::string(keep) + "/restart-given-up.png");
  ASSERT_TRUE(CloseMessage("^Kovalo Agent$"));
  // Looked for only after the message is closed, with -1 because no earlier run of this monitor is
  // known.
  EXPECT_GT(NextRun(next.Pid(), -1), 0) << StartReport(next, "next");
  EXPECT_NE(JournalText().find("von Hand wieder gestartet"), std::string::npos);
  // The note about giving up must be gone once the user has been told.
  EXPECT_FALSE(Exists(data_ + "absturz/neustart_aufgegeben.txt"));
  next.Kill(SIGTERM);
  EXPECT_EQ(next.Wait(30s), 0);
}

}  // namespace
}  // namespace kovalo
