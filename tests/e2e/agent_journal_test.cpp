// The journal across two runs of the real agent: what arrived and what was
// sent, a run without the service, and each start and end.
#include <signal.h>

#include "tests/e2e/agent_fixture.h"
#include "tests/support/journal_lines.h"

namespace kovalo {
namespace {

using namespace std::chrono_literals;

using testing::JournalLinesWithoutStamps;

TEST_F(AgentTest, TheJournalKeepsEveryRunsFilesAndFailures) {
  Configure();
  const std::string journal = data_ + "journal.log";
  const std::string frei = data_ + "upload/frei.txt";
  // Searches the whole journal, which both runs share, so each wait needs wording that no earlier
  // run has written.
  auto journal_holds = [&](const std::string& part) {
    return testing::ReadBytes(journal).find(part) != std::string::npos;
  };

  // The upload file is in place before the start, and the answers are used in order: the first
  // goes to the download, the second to the upload.
  ASSERT_TRUE(testing::WriteBytes(frei, "Belegung"));
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=buchung.txt&txt1=Buchung");
  service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
  testing::ChildProcess first;
  ASSERT_TRUE(StartAgent(first, "first"));
  // The upload's line follows the download's, so seeing it means both are in the journal.
  ASSERT_TRUE(Eventually([&] { return journal_holds("angenommen"); }, 30s))
      << StartReport(first, "first") << testing::ReadBytes(journal);
  first.Kill(SIGTERM);
  ASSERT_EQ(first.Wait(10s), 0);

  // The service is gone: the next run says why nothing came.
  service_.Stop();
  // An accepted upload is deleted, so the second run needs a new file to send.
  ASSERT_TRUE(testing::WriteBytes(frei, "Belegung"));
  testing::ChildProcess second;
  ASSERT_TRUE(StartAgent(second, "second"));
  ASSERT_TRUE(Eventually([&] { return journal_holds("bleibt liegen"); }, 30s))
      << StartReport(second, "second") << testing::ReadBytes(journal);
  second.Kill(SIGTERM);
  ASSERT_EQ(second.Wait(10s), 0);

  const std::vector<std::string> lines = JournalLinesWithoutStamps(journal);
  // Four lines a run: start, download, upload, end. The assertion also keeps the indexes below
  // within range.
  ASSERT_EQ(lines.size(), 8u) << testing::ReadBytes(journal);
  EXPECT_TRUE(lines[0].starts_with("Agent    gestartet, Version ")) << lines[0];
  // "Buchung" has 7 bytes; "Belegung", sent below, has 8.
  EXPECT_EQ(lines[1],
            "Download empfangen: [buchung.txt], 7 Bytes, gespeichert in [" + data_ + "download/]");
  EXPECT_EQ(lines[2], "Upload   gesendet: [" + frei + "], 8 Bytes, angenommen");
  EXPECT_EQ(lines[3], "Agent    beendet");
  // Equal only because the time stamps are stripped.
  EXPECT_EQ(lines[4], lines[0]);
  EXPECT_EQ(lines[5], "Download keine Antwort: Verbindung abgelehnt");
  EXPECT_EQ(lines[6], "Upload   gesendet: [" + frei +
                          "], 8 Bytes, keine Antwort: Verbindung abgelehnt; bleibt liegen");
  EXPECT_EQ(lines[7], "Agent    beendet");
  // The key that Configure() wrote to config.ini must not reach the journal.
  EXPECT_EQ(testing::ReadBytes(journal).find("4711-ABC"), std::string::npos);
  EXPECT_NE(testing::ReadBytes(data_ + "download.log")
                .find("Fehler: keine Antwort: Verbindung abgelehnt\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kovalo
