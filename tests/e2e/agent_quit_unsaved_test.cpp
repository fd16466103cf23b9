// The real agent, ended while an answer is only in memory and no folder
// takes it: the journal names what is lost, before its end.
#include <signal.h>

#include <filesystem>

#include "tests/e2e/agent_fixture.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

// The real agent, ended by the session while an answer is only in memory
// and no folder takes it: the journal names what is lost, before its end.
TEST_F(AgentTest, WhatGoesNowhereAtTheEndIsNamedInTheJournal) {
  using namespace std::chrono_literals;
  Configure();
  for (const char* folder : {"eingang", "nicht_zugestellt", "download"}) {
    fs::remove_all(data_ + folder);
    ASSERT_TRUE(testing::WriteBytes(data_ + folder, "kein Ordner")) << folder;
  }
  service_.QueueAnswer("key20",
                       "agent=1&serial=4711&files=2&file1=a.txt&txt1=A&file2=buchung+10%3A15.txt"
                       "&txt2=B");
  const std::string journal = data_ + "journal.log";
  testing::ChildProcess agent;
  ASSERT_TRUE(StartAgent(agent));
  ASSERT_TRUE(Eventually(
      [&] { return testing::ReadBytes(journal).find("nicht gesichert") != std::string::npos; },
      60s))
      << StartReport(agent) << testing::ReadBytes(journal);
  agent.Kill(SIGTERM);
  ASSERT_EQ(agent.Wait(30s), 0) << StartReport(agent);

  const std::string text = testing::ReadBytes(journal);
  const std::string lost =
      "Download verloren beim Beenden (weder im Eingang noch in einem Ordner zu speichern): "
      "[a.txt] [buchung 10:15.txt]";
  const std::size_t at = text.find(lost);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("Agent    beendet", at), std::string::npos) << "before the end: " << text;
}

}  // namespace
}  // namespace kovalo
