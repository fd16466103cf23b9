// The journal: one whole line per append, across threads, a crash and the
// size bound.
#include "agent/state/journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "agent/state/state.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace kovalo {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAgentState();
    FILEPATH = tmp_.Path() + "/";
    // With the time fixed, every line starts with the same stamp and the tests can compare whole
    // files byte for byte.
    platform::SetClockForTesting([] { return platform::LocalDateTime{2026, 12, 16, 9, 5, 7}; });
  }
  // The clock override is shared by the whole process, so it is taken back here before tests
  // outside this fixture run.
  void TearDown() override { platform::SetClockForTesting({}); }
  std::string Current() const { return ReadBytes(FILEPATH + kJournalName); }
  std::string Older() const { return ReadBytes(FILEPATH + kOlderJournalName); }

  // Each CR LF line of `text`; whatever follows the last CR LF goes into `rest`.
  static std::vector<std::string> Lines(const std::string& text, std::string* rest = nullptr) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A lone LF does not end a line: "a\nb\r\nc" gives the single line "a\nb" and leaves "c" as
    // the rest.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    // When the text ends in CR LF, start equals its length, for which substr returns an empty
    // string and does not throw.
    if (rest != nullptr) *rest = text.substr(start);
    return lines;
  }

  testing::TempFolder tmp_;
};

TEST_F(JournalTest, AppendsOneStampedLinePerEvent) {
  Journal(JournalTopic::kAgent, "gestartet");
  Journal(JournalTopic::kDownload, "Fehler: Schl\xFCssel\r\ngesperrt");
  Journal(JournalTopic::kUpload, "gesendet");
  EXPECT_EQ(Current(),
            "16.12.2026 09:05:07 Agent    gestartet\r\n"
            "16.12.2026 09:05:07 Download Fehler: Schl\xC3\xBCssel gesperrt\r\n"
            "16.12.2026 09:05:07 Upload   gesendet\r\n");
}

// The key is masked where it stands as the key in a text of the service,
// never inside a longer word or number; names and numbers of the agent's
// own lines are never touched, even when they hold the key's digits.
TEST_F(JournalTest, TheKeyIsMaskedWhereItStandsAsTheKey) {
  struct Case {
    const char* key;
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"4711", "Schl\xFCssel 4711 gesperrt", "Schl\xFCssel **** gesperrt"},
      {"4711", "4711", "****"},
      {"4711", "oldkey=4711&agent=1", "oldkey=****&agent=1"},
      {"4711", "[4711] != [471]", "[****] != [471]"},
      {"4711", "47110 Objekte, Nr. 147 11", "47110 Objekte, Nr. 147 11"},
      {"4711", "A4711 und 4711b", "A4711 und 4711b"},
      {"4711", "Objekt 4711\xE4", "Objekt 4711\xE4"},
      {"4711-ABC", "Schl\xFCssel 4711-ABC ung\xFCltig", "Schl\xFCssel ******** ung\xFCltig"},
      {"4711-ABC", "4711-ABCD, 04711-ABC", "4711-ABCD, 04711-ABC"},
      {"-4711-", "x-4711-y", "x******y"},
      {"", "nichts", "nichts"},
  };
  for (const Case& c : cases) {
    aConf = Assoc::New();
    aConf->s("key", c.key);
    EXPECT_EQ(WithoutKey(c.text), c.masked) << c.key << " in " << c.text;
  }
  aConf->s("key", "4711");
  Journal(JournalTopic::kDownload, "empfangen: [buchung_4711.txt], 4711 Bytes");
  EXPECT_EQ(Current(),
            "16.12.2026 09:05:07 Download empfangen: [buchung_4711.txt], 4711 Bytes\r\n");
}

TEST_F(JournalTest, ALineAfterATornLineStartsOnALineOfItsOwn) {
  struct Case {
    const char* before;  // what an earlier, killed agent left
    const char* after;
  };
  // Only a full CR LF counts as a line end. After "b\r" a whole CR LF is added, not just the
  // missing LF, and "a\n" gets one too; an empty file gets nothing in front.
  const Case cases[] = {
      {"", ""},
      {"a\r\n", "a\r\n"},
      {"a\r\nb ohne Zeilenende", "a\r\nb ohne Zeilenende\r\n"},
      {"a\r\nb\r", "a\r\nb\r\r\n"},
      {"a\n", "a\n\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(FILEPATH + kJournalName, c.before));
    Journal(JournalTopic::kAgent, "gestartet");
    EXPECT_EQ(Current(), std::string(c.after) + "16.12.2026 09:05:07 Agent    gestartet\r\n")
        << c.before;
  }
}

TEST_F(JournalTest, AnAgentKilledWhileWritingLeavesWholeLinesBehindIt) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The loop has no end, so the forked copy can never return into the test framework; only the
    // signal below stops it.
    for (int i = 0;; ++i) Journal(JournalTopic::kDownload, "Zeile " + std::to_string(i));
  }
  const std::string path = FILEPATH + kJournalName;
  int status = 0;
  // The size is taken as 0 until the child has made the file. Waiting for 64 KiB puts the kill
  // behind many finished lines.
  while (platform::FileSize(path).value_or(0) < 64 * 1024) {
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the writer ended on its own";
    std::this_thread::yield();
  }
  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  Journal(JournalTopic::kAgent, "gestartet");
  std::string rest;
  const std::vector<std::string> lines = Lines(Current(), &rest);
  EXPECT_EQ(rest, "");
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "16.12.2026 09:05:07 Agent    gestartet");
  // Only the line in progress may be cut short.
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    // The last two lines are left out: the last is this process's own, and the one before it may
    // be the torn line that the append closed with CR LF.
    ASSERT_EQ(lines[i], "16.12.2026 09:05:07 Download Zeile " + std::to_string(i)) << i;
  }
}

TEST_F(JournalTest, AtTheBoundTheJournalBecomesTheOlderFile) {
  // Exactly kJournalLimit bytes, line end included; full.substr(1) is one byte less. The size is
  // compared before the append, so at one byte below the bound the new line still goes into the
  // same file and takes it past the bound.
  const std::string full = std::string(kJournalLimit - 2, 'x') + "\r\n";
  ASSERT_TRUE(WriteBytes(FILEPATH + kOlderJournalName, "die vorige\r\n"));
  ASSERT_TRUE(WriteBytes(FILEPATH + kJournalName, full.substr(1)));

  Journal(JournalTopic::kAgent, "eins");
  EXPECT_EQ(Older(), "die vorige\r\n") << "below the bound nothing moves";
  EXPECT_EQ(Current(), full.substr(1) + "16.12.2026 09:05:07 Agent    eins\r\n");

  ASSERT_TRUE(WriteBytes(FILEPATH + kJournalName, full));
  Journal(JournalTopic::kAgent, "zwei");
  EXPECT_EQ(Older(), full) << "the previous older file is replaced";
  EXPECT_EQ(Current(), "16.12.2026 09:05:07 Agent    zwei\r\n");
}

// A rotation that fails lets the journal grow up to the hard limit; there
// it begins anew, saying why, or, where it cannot even do that, takes no
// more lines after one that says so.
TEST_F(JournalTest, AFailedRotationNeverLetsTheJournalGrowWithoutBound) {
  const std::string path = FILEPATH + kJournalName;
  // A folder of the older file's name: no file can be renamed over it.
  ASSERT_EQ(mkdir((FILEPATH + kOlderJournalName).c_str(), 0700), 0);
  ASSERT_TRUE(WriteBytes(FILEPATH + kOlderJournalName + "/x", "x"));
  const std::string line = std::string(98, 'z') + "\r\n";
  std::string big;
  while (big.size() + line.size() <= kJournalLimit + 100) big += line;
  ASSERT_TRUE(WriteBytes(path, big));

  Journal(JournalTopic::kAgent, "eins");
  EXPECT_TRUE(Current() == big + "16.12.2026 09:05:07 Agent    eins\r\n") << "grows past the bound";

  while (big.size() < kJournalHardLimit) big += line;
  ASSERT_TRUE(WriteBytes(path, big));
  Journal(JournalTopic::kAgent, "zwei");
  EXPECT_EQ(Current(),
            "16.12.2026 09:05:07 Agent    Journal neu begonnen: [journal.1.log] "
            "lie\xC3\x9F sich nicht ersetzen; die " +
                std::to_string(big.size()) +
                " Bytes von [journal.log] sind verworfen\r\n"
                "16.12.2026 09:05:07 Agent    zwei\r\n");
}

TEST_F(JournalTest, AJournalThatCanNeitherRotateNorBeginAnewDropsLinesSayingSoOnce) {
  const std::string path = FILEPATH + kJournalName;
  const std::string line = std::string(98, 'z') + "\r\n";
  std::string big;
  while (big.size() < kJournalHardLimit) big += line;
  ASSERT_TRUE(WriteBytes(path, big));
  // Appending works, renaming and replacing do not: an append-only file
  // (for root, who passes every permission), else a folder without write
  // permission.
  std::string undo;
  if (geteuid() == 0) {
    if (std::system(("chattr +a " + path + " 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "chattr +a refused on " << path;
    undo = "chattr -a " + path;
  } else {
    ASSERT_EQ(chmod(tmp_.Path().c_str(), 0555), 0);
    undo = "chmod 0755 " + tmp_.Path();
  }
  Journal(JournalTopic::kAgent, "eins");
  Journal(JournalTopic::kAgent, "zwei");
  std::system(undo.c_str());
  const std::string current = Current();
  ASSERT_TRUE(current.starts_with(big));
  EXPECT_EQ(current.substr(big.size()),
            "16.12.2026 09:05:07 Agent    Journal voll: weder [journal.1.log] noch "
            "[journal.log] lassen sich ersetzen; weitere Eintr\xC3\xA4ge werden "
            "verworfen, bis das wieder geht\r\n")
      << "one line that says so, then none";
  // Once the rotation works again, lines are kept again.
  Journal(JournalTopic::kAgent, "drei");
  EXPECT_TRUE(Older().starts_with(big)) << "the full journal became the older one";
  EXPECT_EQ(Current(), "16.12.2026 09:05:07 Agent    drei\r\n");
}

TEST_F(JournalTest, LinesFromTwoThreadsStayWholeAcrossARotation) {
  // Two threads write about 1.4 MiB together: the bound is passed once.
  constexpr int kPerThread = 700;
  const std::string filler(1000, 'f');
  auto writer = [&](JournalTopic topic) {
    for (int i = 0; i < kPerThread; ++i) Journal(topic, std::to_string(i) + " " + filler);
  };
  std::thread a(writer, JournalTopic::kDownload);
  std::thread b(writer, JournalTopic::kUpload);
  a.join();
  b.join();

  // Upload is padded to the width of Download. Exactly 1000 filler letters up to the line's end
  // rule out text from the other thread inside a line.
  const std::regex whole("16\\.12\\.2026 09:05:07 (Download|Upload  ) [0-9]+ f{1000}");
  int count = 0;
  for (const std::string& text : {Older(), Current()}) {
    std::string rest;
    for (const std::string& line : Lines(text, &rest)) {
      ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
      ++count;
    }
    EXPECT_EQ(rest, "");
  }
  EXPECT_EQ(count, 2 * kPerThread);
  EXPECT_FALSE(Older().empty());
  // The file may pass the bound by the one line appended last. A line here has at most 1035 bytes:
  // 29 for stamp and topic, 3 digits, a blank, the filler and CR LF.
  EXPECT_LE(Current().size(), kJournalLimit + 1100);
}

// The journal is UTF-8: local names in any script as they are, the
// program's and the service's texts converted from their code page.
TEST_F(JournalTest, LinesAreUtf8WithLocalNamesInAnyScript) {
  const std::string folder =
      "/home/\xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9/"
      "\xCE\xB5\xCF\x80\xCE\xB1\xCF\x86\xCE\xAE/";  // Cyrillic, Greek
  JournalLocal(JournalTopic::kDownload, "gespeichert in [" + folder + "]");
  Journal(JournalTopic::kUpload,
          "Schl\xFCssel gepr\xFC"
          "ft");
  const std::string text = Current();
  ASSERT_TRUE(text.starts_with(platform::Utf8FileStart()));
  EXPECT_EQ(text.substr(platform::Utf8FileStart().size()),
            "16.12.2026 09:05:07 Download gespeichert in [" + folder +
                "]\r\n"
                "16.12.2026 09:05:07 Upload   Schl\xC3\xBC"
                "ssel gepr\xC3\xBC"
                "ft\r\n");
  EXPECT_TRUE(platform::IsUtf8(text));
}

// A journal.log of an earlier version, in the service's code page, becomes
// UTF-8 before the first line of this one joins it; a UTF-8 one is left.
TEST_F(JournalTest, AnOlderJournalInTheServicesCodePageBecomesUtf8) {
  struct Case {
    std::string before;
    std::string after;  // without the file's start mark
  };
  const std::string line = "16.12.2026 09:05:07 Agent    gestartet\r\n";
  const Case cases[] = {
      {"16.12.2026 08:00:00 Download Fehler: Schl\xFCssel\r\n",
       "16.12.2026 08:00:00 Download Fehler: Schl\xC3\xBCssel\r\n"},
      {"a \xE4\r\nb \xC3\xA4\r\nohne Ende \xDF",
       "a \xC3\xA4\r\nb \xC3\xA4\r\nohne Ende \xC3\x9F\r\n"},
      {"schon UTF-8: \xC3\xA4\r\n", "schon UTF-8: \xC3\xA4\r\n"},
      {std::string("\xEF\xBB\xBF") + "mit Marke: \xC3\xA4\r\n", "mit Marke: \xC3\xA4\r\n"},
  };
  for (const Case& c : cases) {
    testing::TempFolder folder;
    FILEPATH = folder.Path() + "/";
    ASSERT_TRUE(WriteBytes(FILEPATH + kJournalName, c.before));
    Journal(JournalTopic::kAgent, "gestartet");
    const std::string text = Current();
    ASSERT_TRUE(text.starts_with(platform::Utf8FileStart())) << c.before;
    std::string body = text.substr(platform::Utf8FileStart().size());
    if (body.starts_with("\xEF\xBB\xBF")) body.erase(0, 3);
    EXPECT_EQ(body, c.after + line) << c.before;
  }
}

// The log viewer gets UTF-8: lines of either encoding reach it in that one,
// with or without the start mark, in either file, a Cyrillic folder whole.
TEST_F(JournalTest, TheViewerGetsLinesOfOldAndNewJournalsInUtf8) {
  ASSERT_TRUE(WriteBytes(FILEPATH + kOlderJournalName,
                         "16.12.2026 08:00:00 Download Fehler: Schl\xFCssel gesperrt\r\n"));
  ASSERT_TRUE(WriteBytes(FILEPATH + kJournalName,
                         "\xEF\xBB\xBF"
                         "16.12.2026 08:01:00 Download empfangen: [b\xC3\xBC"
                         "cher.txt]\r\n"
                         "16.12.2026 08:02:00 Download gespeichert in [/home/\xD0\xB4\xD0\xBC]\r\n"
                         "16.12.2026 08:03:00 Download alt: Gr\xFC\xDF"
                         "e\r\n"));
  EXPECT_EQ(JournalLinesNewestFirst(JournalTopic::kDownload),
            (std::vector<std::string>{
                "16.12.2026 08:03:00 Download alt: Gr\xC3\xBC\xC3\x9F"
                "e",
                "16.12.2026 08:02:00 Download gespeichert in [/home/\xD0\xB4\xD0\xBC]",
                "16.12.2026 08:01:00 Download empfangen: [b\xC3\xBC"
                "cher.txt]",
                "16.12.2026 08:00:00 Download Fehler: Schl\xC3\xBCssel gesperrt",
            }));
}

TEST_F(JournalTest, ADirectionsLinesComeNewestFirstWithTheAgentsOwn) {
  ASSERT_TRUE(WriteBytes(FILEPATH + kOlderJournalName,
                         "16.12.2026 08:00:00 Agent    gestartet\r\n"
                         "16.12.2026 08:00:05 Download empfangen: [a.txt]\r\n"));
  // The line without stamp and topic must appear in neither result. The older file's lines come
  // after all of these, and its Agent line belongs to both directions.
  ASSERT_TRUE(WriteBytes(FILEPATH + kJournalName,
                         "16.12.2026 08:01:00 Upload   gesendet: [frei.txt]\r\n"
                         "abgerissen\r\n"
                         "16.12.2026 08:02:00 Download keine Antwort: Verbindung abgelehnt\r\n"));
  EXPECT_EQ(JournalLinesNewestFirst(JournalTopic::kDownload),
            (std::vector<std::string>{
                "16.12.2026 08:02:00 Download keine Antwort: Verbindung abgelehnt",
                "16.12.2026 08:00:05 Download empfangen: [a.txt]",
                "16.12.2026 08:00:00 Agent    gestartet",
            }));
  EXPECT_EQ(JournalLinesNewestFirst(JournalTopic::kUpload),
            (std::vector<std::string>{
                "16.12.2026 08:01:00 Upload   gesendet: [frei.txt]",
                "16.12.2026 08:00:00 Agent    gestartet",
            }));
}

}  // namespace
}  // namespace kovalo
