// The download cycle against the reference service over real HTTP.
#include "agent/exchange/download.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "tests/exchange/exchange_fixture.h"

namespace kovalo {
namespace {

// Runs the download cycle end to end: a test queues an answer at the service, runs a cycle and
// then checks what it left behind. That is the files in the download folder, the raw request,
// download.log, the journal, the colours recorded by the area and the two result flags. Settings,
// acknowledged errors, the message text and the time of the last run are state shared between the
// runs of one test, so a test that runs more than once resets what it wants to observe afresh.
// Folders are compared by their whole listing where a stray or leftover file would matter.
class DownloadTest : public ExchangeTest {
 protected:
  // As a tick runs it: what waits first, then the cycle.
  void Run() {
    DownloadHousekeeping();
    // Lifts the spacing between runs; without it a second Run() in the same test could be skipped
    // and would leave its queued answer unused.
    LAST_DOWNLOAD = 0;
    DOWNLOAD(nullptr, &area_);
  }
  // Lists files and folders alike, names with a leading dot included, so that a leftover temporary
  // file shows up. A folder that cannot be opened gives the same empty set as an empty one.
  std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
      }
      closedir(d);
    }
    return names;
  }
};

TEST_F(DownloadTest, WritesTheAnswersFilesAndAByteExactLog) {
  // Names and texts travel percent-encoded in Windows-1252: '+' is a blank, %0D%0A a line break
  // and %E4 one byte. The text of a.txt thus decodes to 7 + 2 + 6 = 15 bytes, the size the journal
  // gives below.
  const std::string answer =
      "agent=1&serial=4711&files=2&file1=a.txt&txt1=Zeile+1%0D%0AZ%E4hler&file2=b.txt&txt2=B";
  service_.QueueAnswer("key20", answer);
  // Two files lie in the folder before the run, but the request below says unread=1: the dot file
  // is left out, and the count is taken before the answer's own files arrive.
  ASSERT_TRUE(testing::WriteBytes(downloads_ + "old.txt", "x"));
  ASSERT_TRUE(testing::WriteBytes(downloads_ + ".hidden", "x"));

  Run();

  EXPECT_EQ(Read(downloads_ + "a.txt"), "Zeile 1\r\nZ\xE4hler");
  EXPECT_EQ(Read(downloads_ + "b.txt"), "B");
  EXPECT_TRUE(DOWNLOAD_OK);
  EXPECT_TRUE(SERVER_OK);
  // A run that goes through leaves two colours: 7 first, then one for its outcome. That is 5 here,
  // 4 when no answer came and 3 when received files had to be held back.
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 5}));

  const auto requests = service_.Requests("key20");
  ASSERT_EQ(requests.size(), 1u);
  // Compared with the raw request as one string, so the order of the fields is fixed as well as
  // their values.
  const std::string sent =
      "anf=agdn&oldkey=4711-ABC&ver=3.0.0&chk=" + service_.CheckValueFor(kKey) +
      "&tim=" + ExpectedTim() + "&agent=1&unread=1";
  EXPECT_EQ(requests[0].raw, sent);

  // The log holds the request as sent except for the key, whose 8 characters become 8 asterisks.
  std::string logged = sent;
  logged.replace(logged.find("4711-ABC"), 8, "********");
  // Names are padded to the longest one, "serial", and a value's second line starts with a bar
  // under the opening bracket. The answer itself is logged still encoded; the list below it shows
  // the decoded values.
  EXPECT_EQ(Read(FILEPATH + "download.log"), "Frage:\r\n" + logged + "\r\nAntwort:\r\n" + answer +
                                                 "\r\n" + std::string(35, '-') +
                                                 "\r\nZeit:16.12.2026 10:00:00\r\n"
                                                 "agent  (C) [1]\r\n"
                                                 "serial (C) [4711]\r\n"
                                                 "files  (C) [2]\r\n"
                                                 "file1  (C) [a.txt]\r\n"
                                                 "txt1   (C) [Zeile 1\r\n           |Z\xE4hler]\r\n"
                                                 "file2  (C) [b.txt]\r\n"
                                                 "txt2   (C) [B]\r\n"
                                                 "\r\n\r\nERRORS:\r\n\r\n\r\nGELESEN:\r\n");
  EXPECT_EQ(JournalLines(),
            (std::vector<std::string>{
                "Download empfangen: [a.txt], 15 Bytes, gespeichert in [" + downloads_ + "]",
                "Download empfangen: [b.txt], 1 Bytes, gespeichert in [" + downloads_ + "]",
            }));
}

TEST_F(DownloadTest, TheJournalNamesBothNamesOfAFileStoredUnderAnother) {
  // The name of one of the agent's own temporary files would be swept away.
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=.kovalo-tmp-abcd1234&txt1=X");
  Run();
  EXPECT_EQ(Read(downloads_ + ".kovalo-tmp-abcd1234_"), "X");
  EXPECT_EQ(JournalLines(), std::vector<std::string>{
                                "Download empfangen: [.kovalo-tmp-abcd1234_], 1 Bytes (vom Dienst: "
                                "[.kovalo-tmp-abcd1234]), gespeichert in [" +
                                downloads_ + "]"});
}

// No answer is queued, since the request alone is examined. The searched text also fixes the place
// of test=ja, between the key and the version.
TEST_F(DownloadTest, TestModeMarksTheRequest) {
  TESTBETRIEB = true;
  Run();
  const auto requests = service_.Requests("key20");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].raw.find("&oldkey=4711-ABC&test=ja&ver=3.0.0&"), std::string::npos);
}

// An answer passes when its value is a beginning of the agent's own: "1" for agent 12, "47" for
// serial 4711, and also an empty value. A missing field counts as "?" and fails. The serial is
// compared with the part of the key before the hyphen, 4711 of 4711-ABC.
TEST_F(DownloadTest, AgentAndSerialChecksCompareNonExactly) {
  struct Case {
    const char* agent;
    const char* answer;
    bool ok;
    const char* log_line;
  };
  const Case cases[] = {
      {"1", "agent=1&serial=4711", true, nullptr},
      {"1", "serial=4711", false, "Fehler: [1] ist != [?]\r\n"},
      {"1", "agent=&serial=4711", true, nullptr},
      {"12", "agent=1&serial=4711", true, nullptr},
      {"1", "agent=2&serial=4711", false, "Fehler: [1] ist != [2]\r\n"},
      {"1", "agent=1&serial=47", true, nullptr},
      {"1", "agent=1&serial=4712", false, "Fehler: [4711] ist != [4712]\r\n"},
      {"1", "agent[x]=1&serial=4711", false, "Fehler: [1] ist != [?]\r\n"},
  };
  for (const Case& c : cases) {
    // Set anew for each case, because the setting would otherwise carry over from the case before.
    aConf->s("agent", c.agent);
    service_.QueueAnswer("key20", c.answer);
    Run();
    EXPECT_EQ(DOWNLOAD_OK.load(), c.ok) << c.answer;
    // The log covers the last run alone. A passing case that follows a failing one could not be
    // free of "Fehler:" if runs were appended.
    const std::string log = Read(FILEPATH + "download.log");
    if (c.log_line != nullptr) {
      EXPECT_NE(log.find(c.log_line), std::string::npos) << c.answer << "\n" << log;
    } else {
      EXPECT_EQ(log.find("Fehler:"), std::string::npos) << c.answer;
    }
  }
}

// The errors field decodes to two lines, E1=Kein Zugriff and E2=Schlüssel. The first run shows the
// texts, fails and acknowledges them; the second gets the same answer and stays quiet; emptying
// the acknowledged list makes the third show them again.
TEST_F(DownloadTest, NewErrorIsShownOnceAndAgainAfterReset) {
  FEHLER_WIEDERHOLT_ANZEIGEN = false;
  const std::string answer = "agent=1&serial=4711&errors=E1%3DKein+Zugriff%0AE2%3DSchl%FCssel";
  for (int i = 0; i < 3; ++i) service_.QueueAnswer("key20", answer);

  Run();
  // The same letter is \xFC in the answer and in the journal, but \x81 in the message text.
  EXPECT_EQ(MELDUNGSTEXT, "Kein ZugriffSchl\x81ssel") << "run together, OEM code page";
  EXPECT_FALSE(DOWNLOAD_OK);
  // The acknowledged list is keyed by the error's name and holds the time it was shown.
  EXPECT_EQ(AKN_ERRORS->r("E1"), Value("10:00:00"));

  // Emptied by hand, so that a message from the second run could not be mistaken for the one from
  // the first.
  MELDUNGSTEXT.clear();
  Run();
  EXPECT_EQ(MELDUNGSTEXT, "");
  EXPECT_TRUE(DOWNLOAD_OK) << "acknowledged errors do not fail the run";
  EXPECT_NE(Read(FILEPATH + "download.log").find("ERRORS:E1 (C) [Kein Zugriff]\r\n"),
            std::string::npos);
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"Download Fehler: Kein Zugriff; Schl\xFCssel"})
      << "the errors that failed the run, once";

  AKN_ERRORS->zap();  // "Reset Error"
  Run();
  EXPECT_EQ(MELDUNGSTEXT, "Kein ZugriffSchl\x81ssel");
}

TEST_F(DownloadTest, ErrorsAreShownEveryTimeWhenRepeatIsOn) {
  FEHLER_WIEDERHOLT_ANZEIGEN = true;
  service_.QueueAnswer("key20", "agent=1&serial=4711&errors=X");
  service_.QueueAnswer("key20", "agent=1&serial=4711&errors=X");
  Run();
  Run();
  EXPECT_FALSE(DOWNLOAD_OK);
  // The second showing replaces the entry of the first instead of adding one.
  EXPECT_EQ(AKN_ERRORS->len(), 1);
  EXPECT_EQ(MELDUNGSTEXT, "") << "an error line without '=' has an empty text";
}

// Path separators, the colon and the zero byte each become one underscore, so "../x.txt" turns
// into ".._x.txt". Dots stay, unless the whole name is "." or "..", where each dot is replaced.
TEST_F(DownloadTest, NamesThatAreNotPlainFileNamesAreStoredUnderASafeNameInsideTheFolder) {
  struct Case {
    const char* sent;  // percent-encoded, as the answer carries it
    std::string received;
    std::string stored;
  };
  // The last case gives its length, 3, because a string built from the plain literal would end at
  // the zero byte.
  const Case cases[] = {
      {"..%5Cx.txt", "..\\x.txt", ".._x.txt"},
      {"..%2Fx.txt", "../x.txt", ".._x.txt"},
      {"%2Fetc%2Fx", "/etc/x", "_etc_x"},
      {"buchung+10%3A15.txt", "buchung 10:15.txt", "buchung 10_15.txt"},
      {"2026%2Fbuchung.txt", "2026/buchung.txt", "2026_buchung.txt"},
      {".", ".", "_"},
      {"..", "..", "__"},
      {"a%00b", std::string("a\0b", 3), "a_b"},
  };
  for (const Case& c : cases) {
    // The name is sent as the content too: the file must hold the unchanged text although its name
    // was altered.
    service_.QueueAnswer(
        "key20", std::string("agent=1&serial=4711&files=1&file1=") + c.sent + "&txt1=" + c.sent);
    Run();
    EXPECT_EQ(Read(downloads_ + c.stored), c.received) << c.sent;
    const std::string log = Read(FILEPATH + "download.log");
    EXPECT_NE(log.find("Hinweis: [" + c.received + "] gespeichert als [" + c.stored + "]"),
              std::string::npos)
        << log;
    const std::vector<std::string> journal = JournalLines();
    ASSERT_FALSE(journal.empty());
    EXPECT_NE(journal.back().find("gespeichert in"), std::string::npos) << journal.back();
  }
  // A file without a name is named by its content: two of them, one per
  // answer, are two files.
  for (const char* content : {"Buchung+A", "Buchung+B", "Buchung+A"}) {
    service_.QueueAnswer("key20",
                         std::string("agent=1&serial=4711&files=1&file1=&txt1=") + content);
    Run();
  }
  std::set<std::string> unnamed;
  // The folder still holds the files of the cases above, so the unnamed ones are picked out by
  // their prefix.
  for (const std::string& name : Entries(downloads_))
    if (name.starts_with("unbenannt-")) unnamed.insert(name);
  ASSERT_EQ(unnamed.size(), 2u) << "the same booking twice is one file";
  std::set<std::string> contents;
  for (const std::string& name : unnamed) contents.insert(Read(downloads_ + name));
  EXPECT_EQ(contents, (std::set<std::string>{"Buchung A", "Buchung B"}));

  // Nothing outside the download folder.
  EXPECT_EQ(Entries(data_.Path()), (std::set<std::string>{".keep", "download", "download.log",
                                                          "eingang", "journal.log", "ordner.txt"}));
}

// A count of 2.5 is taken as 2. File 1 has a name but no text and gets a notice as its content;
// file 2 has a text but no name and is called file2. A third entry would mean the count had been
// rounded up.
TEST_F(DownloadTest, MissingNamesAndContentsGetTheirDefaults) {
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=2.5&file1=a.txt&txt2=B");
  Run();
  EXPECT_EQ(Read(downloads_ + "a.txt"), "txt1 wurde nicht empfangen");
  EXPECT_EQ(Read(downloads_ + "file2"), "B");
  EXPECT_EQ(Entries(downloads_).size(), 2u);
}

// Missing names and texts get defaults, so a loop that trusted the count would go on filling the
// folder. The limit of five entries equals the number of fields in this answer.
TEST_F(DownloadTest, AnAbsurdFileCountWritesOnlyWhatTheAnswerCouldHold) {
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1000000000&file1=a.txt&txt1=A");
  Run();
  EXPECT_EQ(Read(downloads_ + "a.txt"), "A");
  EXPECT_LE(Entries(downloads_).size(), 5u);
}

TEST_F(DownloadTest, AFailedWriteLeavesNoTemporaryFileAndTheExistingEntry) {
  // A folder with the file's name makes the write fail, since a file cannot be renamed over a
  // directory.
  ASSERT_EQ(mkdir((downloads_ + "busy.txt").c_str(), 0700), 0);
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=busy.txt&txt1=neu");
  Run();
  // A temporary file left by the failed write would appear in this listing.
  EXPECT_EQ(Entries(downloads_), std::set<std::string>{"busy.txt"});
  struct stat st {};
  ASSERT_EQ(stat((downloads_ + "busy.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// With the service stopped the connection is refused. The agent and serial checks still run, on an
// answer that has neither field, which is why both report "?" in the log.
TEST_F(DownloadTest, NoAnswerFailsBothChecksAndShowsTheNoAnswerColour) {
  service_.Stop();
  Run();
  EXPECT_FALSE(SERVER_OK);
  EXPECT_FALSE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 4}));
  const std::string log = Read(FILEPATH + "download.log");
  // The dashes at the end of the searched text show that the separator follows at once, with
  // nothing else in the answer block.
  EXPECT_NE(log.find("Antwort:\r\nkeine Verbindung\r\n---"), std::string::npos)
      << "the answer block holds exactly the text for no answer: " << log;
  EXPECT_NE(log.find("Fehler: keine Antwort: Verbindung abgelehnt\r\nFehler: [1] ist != [?]\r\n"
                     "Fehler: [4711] ist != [?]\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\r\n (C) [keine Verbindung]\r\n"), std::string::npos)
      << "the text decodes to one entry with the empty name";
  EXPECT_EQ(NO_ANSWER_REASON.Get(), "Verbindung abgelehnt");
  EXPECT_EQ(JournalLines(),
            std::vector<std::string>{"Download keine Antwort: Verbindung abgelehnt"})
      << "the reason alone, not the checks that fail for want of an answer";

  ASSERT_TRUE(service_.Start());
  Run();
  EXPECT_EQ(NO_ANSWER_REASON.Get(), "") << "an answer leaves no reason behind";
}

TEST_F(DownloadTest, RunsAreSpacedByFifteenSeconds) {
  // Calls DOWNLOAD directly, because Run() would reset the time before the second call and hide
  // the spacing.
  LAST_DOWNLOAD = 0;
  DOWNLOAD(nullptr, &area_);
  DOWNLOAD(nullptr, &area_);  // same second: skipped
  EXPECT_EQ(service_.Requests("key20").size(), 1u);
  EXPECT_EQ(area_.colours.size(), 2u) << "a skipped run changes no colour";

  aConf->s("downloads", "");
  // With the time reset, the empty folder setting is the one reason left for the skipped request.
  LAST_DOWNLOAD = 0;
  DOWNLOAD(nullptr, &area_);
  EXPECT_EQ(service_.Requests("key20").size(), 1u) << "no download folder, no request";
}

TEST_F(DownloadTest, UnreadCountsEntriesNotBeginningWithADot) {
  EXPECT_EQ(FILES_IN_DOWNLOAD(), 0);
  for (const char* name : {"a.txt", "b.txt", ".hidden"}) {
    ASSERT_TRUE(testing::WriteBytes(downloads_ + name, "x"));
  }
  EXPECT_EQ(FILES_IN_DOWNLOAD(), 2);
}

TEST_F(DownloadTest, AMissingDownloadFolderIsMadeWithTheFoldersAboveIt) {
  aConf->s("downloads", FILEPATH + "neu/unter/ordner/");
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=a.txt&txt1=A");
  Run();
  EXPECT_EQ(Read(FILEPATH + "neu/unter/ordner/a.txt"), "A");
  EXPECT_TRUE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 5}));
}

// Simply joining the setting and the file name would give "Buchungenbuchung_1.txt" beside the
// folder, which is checked for as well.
TEST_F(DownloadTest, AFolderSettingWithoutItsFinalSeparatorStillTakesTheFilesInside) {
  aConf->s("downloads", FILEPATH + "Buchungen");
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=buchung_1.txt&txt1=A");
  Run();
  EXPECT_EQ(Read(FILEPATH + "Buchungen/buchung_1.txt"), "A");
  EXPECT_FALSE(platform::FileExists(FILEPATH + "Buchungenbuchung_1.txt"));
  EXPECT_TRUE(DOWNLOAD_OK);
}

// Two runs: in the first the folder cannot be made and both files are held under FILEPATH; in the
// second the obstacle is gone and they are delivered. The order in the second run matters: if the
// held a.txt were delivered after the new one was stored, A1 would overwrite the newer A2.
TEST_F(DownloadTest, FilesTheFolderCannotTakeWaitAndAreDeliveredLater) {
  // A plain file where a folder above the download folder should be: the
  // folder can be neither made nor written, like an unplugged drive.
  ASSERT_TRUE(testing::WriteBytes(FILEPATH + "laufwerk", "kein Ordner"));
  const std::string unreachable = FILEPATH + "laufwerk/buchungen/";
  aConf->s("downloads", unreachable);
  service_.QueueAnswer("key20",
                       "agent=1&serial=4711&files=2&file1=a.txt&txt1=A1&file2=b.txt&txt2=B");
  Run();

  const std::string holding = FILEPATH + kHoldingFolderName + "/";
  EXPECT_EQ(Read(holding + "a.txt"), "A1");
  EXPECT_EQ(Read(holding + "b.txt"), "B");
  EXPECT_FALSE(DOWNLOAD_OK) << "the service handed files over that did not arrive";
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 3}));
  const std::string log = Read(FILEPATH + "download.log");
  const std::size_t fehler = log.find("Fehler: 2 empfangene Datei(en)");
  EXPECT_NE(fehler, std::string::npos) << log;
  // Also fails when "GELESEN:" is missing, as find then returns npos, the largest value there is.
  EXPECT_GT(fehler, log.find("GELESEN:")) << "the line follows what the files became";
  EXPECT_NE(MELDUNGSTEXT.find("Fehler: 2 empfangene Datei(en)"), std::string::npos);
  EXPECT_EQ(FILES_IN_DOWNLOAD(), 2) << "held files have not reached the user either";

  // The drive is back: the held files go first, then a newer a.txt of the
  // next answer replaces the held one.
  ASSERT_EQ(unlink((FILEPATH + "laufwerk").c_str()), 0);
  // Colours and message are emptied so that the checks below see the second run alone.
  area_.colours.clear();
  MELDUNGSTEXT.clear();
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=a.txt&txt1=A2");
  Run();
  EXPECT_EQ(Read(unreachable + "a.txt"), "A2");
  EXPECT_EQ(Read(unreachable + "b.txt"), "B");
  EXPECT_TRUE(Entries(holding).empty());
  EXPECT_TRUE(DOWNLOAD_OK);
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 5}));
  EXPECT_EQ(MELDUNGSTEXT, "");
  const auto requests = service_.Requests("key20");
  // The request of the second run counts a.txt and b.txt, both delivered before it was built; the
  // new a.txt then replaces one of them.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].raw.find("&unread=2"), std::string::npos)
      << "the delivered files count as unread";

  const std::string why = ": der Download-Ordner [" + unreachable +
                          "] nahm sie nicht auf (Ordner kann nicht angelegt werden)";
  std::vector<std::string> journal = JournalLines();
  // Two lines for the held files, two for their delivery and one for the new a.txt.
  ASSERT_EQ(journal.size(), 5u) << ::testing::PrintToString(journal);
  // The literal is split after \xFC because the following "c" is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(journal[0],
            "Download empfangen: [a.txt], 2 Bytes, zur\xFC"
            "ckgehalten in [" +
                holding + "]" + why);
  EXPECT_EQ(journal[1],
            "Download empfangen: [b.txt], 1 Bytes, zur\xFC"
            "ckgehalten in [" +
                holding + "]" + why);
  // The order of a folder's listing is the system's.
  std::sort(journal.begin() + 2, journal.begin() + 4);
  EXPECT_EQ(journal[2],
            "Download zugestellt: [a.txt] aus [" + holding + "] nach [" + unreachable + "]");
  EXPECT_EQ(journal[3],
            "Download zugestellt: [b.txt] aus [" + holding + "] nach [" + unreachable + "]");
  EXPECT_EQ(journal[4],
            "Download empfangen: [a.txt], 2 Bytes, gespeichert in [" + unreachable + "]");
}

// The name is converted to UTF-8, %FC becoming \xC3\xBC and %DF becoming \xC3\x9F, while the
// content keeps its single byte \xE4.
TEST_F(DownloadTest, ReceivedNamesAreWrittenWithTheirLettersIntoAnyFolder) {
  // The service names files in Windows-1252; the folder is a local name.
  downloads_ = FILEPATH + "\xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 \xE6\x9D\x8E/";
  aConf->s("downloads", downloads_);
  service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=M%FCller+%DF.txt&txt1=%E4");
  Run();
  EXPECT_EQ(Read(downloads_ + "M\xC3\xBCller \xC3\x9F.txt"), "\xE4") << "content stays as sent";
  EXPECT_TRUE(DOWNLOAD_OK);
}

TEST_F(DownloadTest, ASavedKeyCountsFromTheNextRequest) {
  // No restart between a key change and the check of the next answer.
  aConf->s("key", "");
  // With no key the agent's own serial is empty, and the answer carries an empty one to match.
  service_.QueueAnswer("key20", "agent=1&serial=");
  Run();
  // If the first run's empty key were still used, the request would not show nine asterisks, one
  // for each character of the new key.
  aConf->s("key", "12345-NEU");
  service_.QueueAnswer("key20", "agent=1&serial=12345");
  Run();
  EXPECT_TRUE(DOWNLOAD_OK);
  const std::string log = Read(FILEPATH + "download.log");
  EXPECT_EQ(log.find("Fehler:"), std::string::npos) << log;
  EXPECT_NE(log.find("&oldkey=*********&"), std::string::npos) << "the new key, masked whole";
}

}  // namespace
}  // namespace kovalo
