// The upload cycle against the reference service over real HTTP.
#include "agent/exchange/upload.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "agent/exchange/envelope.h"
#include "agent/exchange/folder_work.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/support/child_process.h"

namespace kovalo {
namespace {

// Fixture for the upload tests. A test writes a file, queues the answer the service is to give
// under "key20", sends the file, and then reads the result from four sides: the requests the
// service recorded, upload.log, the journal, and the globals UPLOAD_OK, SERVER_OK and
// MELDUNGSTEXT. Answers must be queued before the sending call, which comes back only when the
// exchange is over.
class UploadTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    frei_ = data_.File("frei.txt");
    aConf->s("uploadfile", frei_);
  }
  // Sends one file without going through the configured lists. The defaults appear in the request
  // as nr=1 and anf=agup; UPLOAD sends the files of the second list with anf=agobj instead.
  void Send(const std::string& file, int fn = 1, const std::string& was = "agup") {
    UPLOAD_SUB(nullptr, &area_, file, fn, was);
  }
  std::string Log() const { return Read(FILEPATH + "upload.log"); }
  // Names the agent sends under, left in the folder.
  std::vector<std::string> SendingNames() const {
    // While a file is being sent it stands in its own folder under this prefix, so frei.txt
    // becomes .kovalo-up-frei.txt. An empty list after a run means that each file taken was either
    // deleted or went back to its own name.
    std::vector<std::string> names;
    for (const std::string& name : platform::ListFolder(data_.Path()))
      if (name.starts_with(".kovalo-up-")) names.push_back(name);
    return names;
  }
  // Polls every 10 ms for up to 60 seconds. The condition is tested before the clock, so one that
  // already holds returns at once. A timeout only returns false and fails no test by itself: the
  // caller has to assert the result or check the effect afterwards.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // A path inside data_. SetUp only names it; the file does not exist until a test writes it, and
  // it is gone again after an accepted upload, so loops write it anew in each round.
  std::string frei_;
};

TEST_F(UploadTest, AcceptedFileIsSentWholeAndDeleted) {
  // The 36 bytes lose the two blanks at each end, which leaves 32 for dat and len. The CRLF inside
  // stays, and &, =, % and + would each damage the form body if they were sent unescaped.
  const std::string content = "  Belegung 1;2\r\nZ\xE4hler & Co=100%+x  ";
  ASSERT_TRUE(testing::WriteBytes(frei_, content));
  service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711&msg=Danke");
  // Lets the msg field of an answer through to MELDUNGSTEXT. The last test switches it off, and
  // its msg=m does not appear there.
  INFO_ANZEIGEN = true;

  Send(frei_);

  EXPECT_FALSE(platform::FileExists(frei_));
  EXPECT_TRUE(UPLOAD_OK);
  // An accepted upload ends on 5; the run without an answer ends on 4 after the same 7.
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 5}));
  EXPECT_EQ(MELDUNGSTEXT, "Danke\r\n");

  const auto requests = service_.Requests("key20");
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  const std::string trimmed = "Belegung 1;2\r\nZ\xE4hler & Co=100%+x";
  EXPECT_EQ(r.Field("anf"), "agup");
  EXPECT_EQ(r.Field("dat"), trimmed) << "PHP's own parser reads the content back";
  EXPECT_EQ(r.Field("filename"), frei_);
  EXPECT_EQ(r.Field("nr"), "1");
  EXPECT_EQ(r.Field("len"), std::to_string(trimmed.size()));
  EXPECT_EQ(r.Field("id"), IDENTIFIKATION());
  // Checks the bytes on the wire, which the parsed field cannot show: a blank travels as +, a real
  // plus as %2B, and the umlaut as the single byte E4, not as a UTF-8 pair.
  EXPECT_NE(r.raw.find("&dat=Belegung+1%3B2%0D%0AZ%E4hler+%26+Co%3D100%25%2Bx&filename="),
            std::string::npos);

  const std::string log = Log();
  // The value of oldkey is written to the log as stars, while the rest of the question stays
  // readable.
  EXPECT_TRUE(log.starts_with("Frage:\r\nanf=agup&oldkey=********&ver=3.0.0&chk=")) << log;
  EXPECT_NE(
      log.find(
          "\r\nAntwort:\r\nok=true&agent=1&serial=4711&msg=Danke\r\n" + std::string(35, '-') +
          "\r\nZeit:16.12.2026 10:00:00\r\nDekodierte Daten:\r\n"
          "ok     (C) [true]\r\nagent  (C) [1]\r\nserial (C) [4711]\r\nmsg    (C) [Danke]\r\n"),
      std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with("msg    (C) [Danke]\r\n")) << "no error lines";
  EXPECT_EQ(JournalLines(),
            std::vector<std::string>{"Upload   gesendet: [" + frei_ + "], " +
                                     std::to_string(trimmed.size()) + " Bytes, angenommen"});
}

// The checks do not stop at the first failure. Agent is compared first, then serial, then ok, and
// each one that fails adds its own line; the journal joins the same reasons with semicolons.
TEST_F(UploadTest, RejectedAnswersKeepTheFileAndLogEachFailedCheck) {
  struct Case {
    const char* answer;
    const char* lines;
    const char* journal;  // why, as the journal says it
  };
  // A field the answer lacks is shown as [?], and a missing ok counts as a refusal. The values 12
  // for 1 and 471 for 4711 would pass if only the beginnings were compared. In the last row errors
  // decodes to "E7=Objekt unbekannt" and "E8="; only the entry with a text reaches the journal.
  const Case cases[] = {
      {"ok=false&agent=1&serial=4711", "Server meldet Fehler\r\n", "Server meldet Fehler"},
      {"ok=true&serial=4711", "Fehler: [1] != [?]\r\n", "[1] != [?]"},
      {"ok=true&agent=12&serial=4711", "Fehler: [1] != [12]\r\n", "[1] != [12]"},
      {"agent=1&serial=471", "Fehler: [4711] != [471]\r\nServer meldet Fehler\r\n",
       "[4711] != [471]; Server meldet Fehler"},
      {"x=1", "Fehler: [1] != [?]\r\nFehler: [4711] != [?]\r\nServer meldet Fehler\r\n",
       "[1] != [?]; [4711] != [?]; Server meldet Fehler"},
      {"ok=false&agent=1&serial=4711&errors=E7%3DObjekt+unbekannt%0AE8%3D",
       "Server meldet Fehler\r\n", "Objekt unbekannt; Server meldet Fehler"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testing::WriteBytes(frei_, "inhalt"));
    service_.QueueAnswer("key20", c.answer);
    Send(frei_);
    EXPECT_TRUE(platform::FileExists(frei_)) << c.answer;
    EXPECT_FALSE(UPLOAD_OK) << c.answer;
    EXPECT_TRUE(Log().ends_with(c.lines)) << c.answer << "\n" << Log();
    // The journal grows over all rows, so the current row is its last line, and the total after
    // the loop must equal the number of rows.
    EXPECT_EQ(JournalLines().back(),
              "Upload   gesendet: [" + frei_ + "], 6 Bytes, abgelehnt: " + c.journal);
  }
  EXPECT_EQ(JournalLines().size(), std::size(cases)) << "one line per file sent";
}

// Pins how ok is read: the lower-case text "false" refuses, as does a missing field, while
// "FALSE", "0" and a field that is present but empty all accept, and the file is deleted.
TEST_F(UploadTest, OkOtherThanFalseIsAccepted) {
  for (const char* ok : {"FALSE", "0", ""}) {
    ASSERT_TRUE(testing::WriteBytes(frei_, "inhalt"));
    service_.QueueAnswer("key20", std::string("agent=1&serial=4711&ok=") + ok);
    Send(frei_);
    EXPECT_FALSE(platform::FileExists(frei_)) << ok;
    EXPECT_TRUE(UPLOAD_OK) << ok;
  }
}

TEST_F(UploadTest, NothingIsSentForMissingEmptyOrBlankFiles) {
  ASSERT_TRUE(testing::WriteBytes(data_.File("leer.txt"), ""));
  ASSERT_TRUE(testing::WriteBytes(data_.File("blank.txt"), "    "));
  // Set by hand so that a run which wrongly reported success would show. The four inputs are no
  // name, a missing file, an empty file, and one whose blanks are trimmed away to nothing.
  UPLOAD_OK = false;
  for (const std::string& f :
       {std::string(), data_.File("fehlt.txt"), data_.File("leer.txt"), data_.File("blank.txt")}) {
    Send(f);
  }
  EXPECT_TRUE(service_.Requests("key20").empty());
  EXPECT_FALSE(UPLOAD_OK) << "flags stay as they were";
  EXPECT_TRUE(platform::FileExists(data_.File("blank.txt")));
  EXPECT_FALSE(platform::FileExists(FILEPATH + "upload.log"));
}

TEST_F(UploadTest, ListsAreSentInOrderWithTheirKinds) {
  const std::string a = data_.File("a.txt"), b = data_.File("b.txt"), o = data_.File("o.txt");
  for (const auto& f : {a, b, o}) ASSERT_TRUE(testing::WriteBytes(f, f));
  // Empty items are skipped but still counted: "a;;b;" splits into a, nothing, b, nothing, so b
  // goes out as nr 3. The object list starts again at 1.
  aConf->s("uploadfile", a + ";;" + b + ";");
  aConf->s("uploadobjfile", o);

  UPLOAD(nullptr, &area_);

  const auto requests = service_.Requests("key20");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Field("filename"), a);
  EXPECT_EQ(requests[0].Field("nr"), "1");
  EXPECT_EQ(requests[1].Field("filename"), b);
  EXPECT_EQ(requests[1].Field("nr"), "3");
  EXPECT_EQ(requests[2].Field("anf"), "agobj");
  EXPECT_EQ(requests[2].Field("nr"), "1");
}

TEST_F(UploadTest, AGrowingFileWaitsForALaterRun) {
  ASSERT_TRUE(testing::WriteBytes(frei_, "anfang"));
  // The file grows after 400 ms, inside the one-second pause in which the agent watches whether
  // its size stands still. No answer is queued, as no request may go out.
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    testing::WriteBytes(frei_, "anfang und mehr");
  });
  Send(frei_);
  // Joined before the checks, so that the file is no longer being written when they look at it,
  // and the thread cannot outlive the fixture it uses.
  writer.join();
  EXPECT_TRUE(service_.Requests("key20").empty());
  EXPECT_TRUE(platform::FileExists(frei_));
}

TEST_F(UploadTest, AFileStillWrittenWaitsWithOneJournalLineAndIsSentOnceDone) {
  ASSERT_TRUE(testing::WriteBytes(frei_, "anfang"));
  int growing = 2;  // the next two runs see the file grow over their pause
  // Stands in for the real pause and appends one "+" while the counter lasts. Two runs therefore
  // see growth and send nothing; at the third the counter is used up and the file holds still,
  // with 6 + 2 = 8 bytes, the size the journal gives below.
  platform::SetPauseForTesting([&](int) {
    if (growing-- > 0) testing::WriteBytes(frei_, Read(frei_) + "+");
  });
  Send(frei_);
  Send(frei_);
  EXPECT_TRUE(service_.Requests("key20").empty());
  EXPECT_EQ(JournalLines(),
            std::vector<std::string>{"Upload   wartet: [" + frei_ +
                                     "] wird noch geschrieben; sie wird gesendet, sobald ihre "
                                     "Gr\xF6\xDF"
                                     "e stehen bleibt"})
      << "one line when the waiting begins, none for each run";

  service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
  Send(frei_);
  // The hook refers to the local counter, so it has to be removed before the test returns.
  platform::SetPauseForTesting({});
  EXPECT_EQ(service_.Requests("key20").size(), 1u);
  ASSERT_EQ(JournalLines().size(), 2u);
  EXPECT_EQ(JournalLines()[1], "Upload   gesendet: [" + frei_ +
                                   "], 8 Bytes, angenommen; wartete seit 16.12.2026 10:00:00");

  // A new waiting is told again.
  ASSERT_TRUE(testing::WriteBytes(frei_, "anfang"));
  // One more growing run. The waiting before it ended when the file was sent, so this one counts
  // as new and adds the third journal line.
  growing = 1;
  platform::SetPauseForTesting([&](int) {
    if (growing-- > 0) testing::WriteBytes(frei_, Read(frei_) + "+");
  });
  Send(frei_);
  platform::SetPauseForTesting({});
  EXPECT_EQ(JournalLines().size(), 3u);
}

// Acceptance and deletion are separate results: UPLOAD_OK reports that the service took the old
// content, while the file stays because its content on disk is no longer what was sent. Old and
// new text are both 13 bytes long, so the size alone does not give the change away.
TEST_F(UploadTest, AFileRewrittenDuringTheTransferSurvives) {
  ASSERT_TRUE(testing::WriteBytes(frei_, "alte Belegung"));
  testing::QueuedAnswerOptions slow;
  // The pause of about 1000 ms plus this delay puts the answer at about 2500 ms, so the rewrite at
  // 1800 ms falls between request and answer. Changing one of the three times means checking the
  // other two.
  slow.delay = std::chrono::milliseconds(1500);
  service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711", slow);
  std::thread producer([this] {
    // Well after the one-second stability pause, while the answer is pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    testing::WriteBytes(frei_, "neue Belegung");
  });
  Send(frei_);
  producer.join();

  EXPECT_EQ(Read(frei_), "neue Belegung");
  EXPECT_TRUE(UPLOAD_OK) << "the service accepted what was sent";
  EXPECT_NE(Log().find("] wurde w\xE4hrend der \xDC"
                       "bertragung ge\xE4ndert"),
            std::string::npos)
      << Log();
  EXPECT_EQ(service_.Requests("key20")[0].Field("dat"), "alte Belegung");
  EXPECT_EQ(JournalLines(), std::vector<std::string>{
                                "Upload   gesendet: [" + frei_ +
                                "], 13 Bytes, angenommen, bleibt aber liegen: w\xE4hrend der \xDC"
                                "bertragung ge\xE4ndert"});
}

// Another program writes a new version of the same size and sets its time
// stamp back to the old one (a copy that keeps stamps, a 2-second clock):
// as a new file (truncating the name, or renamed over it) or through a
// handle it opened before the cycle; while the answer is on its way, or
// right after the service accepted the old one. The new version is never
// deleted unsent.
TEST_F(UploadTest, ANewVersionWrittenWhileTheOldIsSentIsNeverDeletedUnsent) {
  // argv: path, content, mtime_ns, mode, ready, trigger, done
  const char* producer = R"(
import os, sys, time
path, content, mtime, mode, ready, trigger, done = sys.argv[1:]
fd = os.open(path, os.O_WRONLY) if mode == 'handle' else None
open(ready, 'w').close()
while not os.path.exists(trigger):
    time.sleep(0.005)
data = content.encode('latin-1')
if mode == 'handle':
    os.pwrite(fd, data, 0)
    os.utime(fd, ns=(int(mtime), int(mtime)))
elif mode == 'truncate':
    with open(path, 'wb') as f:
        f.write(data)
    os.utime(path, ns=(int(mtime), int(mtime)))
else:
    with open(path + '.neu', 'wb') as f:
        f.write(data)
    os.utime(path + '.neu', ns=(int(mtime), int(mtime)))
    os.replace(path + '.neu', path)
open(done, 'w').close()
)";
  // kInFlight rewrites the file between the request's arrival and its answer; kRightAfter does so
  // from the step hook, once the answer is accepted but before the file is deleted.
  enum When { kInFlight, kRightAfter };
  struct Case {
    const char* mode;
    When when;
  };
  // The modes reach different files. "truncate" and "replace" go by the path, which is free while
  // the old version stands under its sending name, so they create a second file there. "handle"
  // writes into the old file itself, under whatever name it has by then.
  const Case cases[] = {{"truncate", kInFlight},
                        {"replace", kInFlight},
                        {"handle", kInFlight},
                        {"truncate", kRightAfter},
                        {"handle", kRightAfter}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = std::string(c.mode) + (c.when == kInFlight ? " in flight" : " after");
    // Both texts must have the same length: the size must not betray the change, and the handle
    // mode overwrites in place without shortening the file.
    const std::string old_text = "Belegung alt " + std::to_string(n);
    const std::string new_text = "Belegung neu " + std::to_string(n);
    // Each row needs marker names of its own, or the trigger left by the row before would set the
    // writer off at once. The counter moves on here, after both texts have used it.
    const std::string mark = data_.File("mark" + std::to_string(n++));
    ASSERT_TRUE(testing::WriteBytes(frei_, old_text));
    const std::optional<platform::FileStamp> old_stamp = platform::StampOf(frei_);
    ASSERT_TRUE(old_stamp);
    // The service keeps the requests of earlier rows, so the arrival of this row's request can
    // only be seen as a rise above this count.
    const std::size_t before = service_.Requests("key20").size();

    testing::ChildProcess writer;
    ASSERT_TRUE(writer.Start(testing::Command(
        "python3", {"-c", producer, frei_, new_text, std::to_string(old_stamp->mtime_ns), c.mode,
                    mark + ".ready", mark + ".go", mark + ".done"})));
    // The script creates this marker after opening its handle. Sending earlier could move the file
    // away first, and the open, which does not create files, would fail.
    ASSERT_TRUE(WaitFor([&] { return platform::FileExists(mark + ".ready"); })) << label;
    // Returns once the new content is written and the old time stamp is back. A timeout is ignored
    // here and shows up below, where the done marker is asserted.
    auto rewrite = [&] {
      testing::WriteBytes(mark + ".go", "");
      WaitFor([&] { return platform::FileExists(mark + ".done"); });
    };
    std::thread in_flight;
    testing::QueuedAnswerOptions options;
    if (c.when == kInFlight) {
      // Holds the answer back long enough for the writer to see its trigger, rewrite the file and
      // restore the stamp while the agent is still waiting.
      options.delay = std::chrono::milliseconds(3000);
      in_flight = std::thread([&] {
        WaitFor([&] { return service_.Requests("key20").size() > before; });
        rewrite();
      });
    } else {
      // The hook blocks until the rewrite is finished, so the agent goes on to its deletion step
      // with the new version already on disk.
      SetUploadStepHookForTesting([&](UploadStep step, const std::string&) {
        if (step == UploadStep::kAccepted) rewrite();
      });
    }
    service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711", options);
    Send(frei_);
    if (in_flight.joinable()) in_flight.join();
    // The hook refers to locals of this loop round and would also fire during the second Send
    // below, so it goes as soon as the first is over.
    SetUploadStepHookForTesting({});
    ASSERT_TRUE(platform::FileExists(mark + ".done")) << label;
    EXPECT_EQ(writer.Wait(std::chrono::seconds(30)), 0) << label;

    EXPECT_EQ(service_.Requests("key20").back().Field("dat"), old_text) << label;
    EXPECT_TRUE(UPLOAD_OK) << label;
    EXPECT_EQ(Read(frei_), new_text) << label << "\n" << Log();
    EXPECT_EQ(platform::StampOf(frei_), old_stamp) << label << ": what fooled a stamp check";
    EXPECT_EQ(SendingNames(), std::vector<std::string>{}) << label;

    // The new version goes at the next run.
    service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
    Send(frei_);
    EXPECT_EQ(service_.Requests("key20").back().Field("dat"), new_text) << label;
    EXPECT_FALSE(platform::FileExists(frei_)) << label;
  }
}

// Killed after the file went under its sending name, or after the service
// accepted it and before it was deleted: the next run puts it back and
// sends it; a newer file written meanwhile wins over the leftover.
TEST_F(UploadTest, AnAgentKilledBetweenTakingAndDeletingAFileLosesNothing) {
  struct Case {
    UploadStep killed_at;
    const char* newer;  // written before the next run, or nothing
    const char* journal;
  };
  const Case cases[] = {
      {UploadStep::kTaken, nullptr, "wiederhergestellt: ["},
      {UploadStep::kAccepted, nullptr, "wiederhergestellt: ["},
      {UploadStep::kAccepted, "Belegung neuer", "verworfen: ["},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testing::WriteBytes(frei_, "Belegung"));
    service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
    // A real process is killed, so no destructor or cleanup code runs and the disk is left just as
    // the chosen step had it. The parent keeps the fixture and plays the next start.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A fork copies only the calling thread. Folder work handed to a thread that exists in the
      // parent alone would never be done in the child, so it has to run inline.
      RunFolderWorkInlineAfterForkForTesting();
      SetUploadStepHookForTesting([&](UploadStep step, const std::string&) {
        if (step == c.killed_at) raise(SIGKILL);
      });
      Send(frei_);
      // Reached only if the hook did not fire. It ends the child without running the parent's test
      // teardown, and the normal exit then fails the signal check below.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(platform::FileExists(frei_));
    EXPECT_EQ(SendingNames(), std::vector<std::string>{".kovalo-up-frei.txt"});

    // The next start.
    if (c.newer) {
      ASSERT_TRUE(testing::WriteBytes(frei_, c.newer));
    }
    // A kill at kTaken comes before the request, so its answer is still queued; a kill at
    // kAccepted has used it up. Queueing without this test would leave a spare answer behind for
    // the next row.
    if (service_.QueuedAnswers("key20") == 0)
      service_.QueueAnswer("key20", "ok=true&agent=1&serial=4711");
    Send(frei_);
    // After a kill at kAccepted the service gets the same content a second time, because the
    // leftover is put back and sent again. With a newer file in place, the newer one is sent and
    // the leftover dropped.
    EXPECT_EQ(service_.Requests("key20").back().Field("dat"), c.newer ? c.newer : "Belegung");
    EXPECT_FALSE(platform::FileExists(frei_));
    EXPECT_EQ(SendingNames(), std::vector<std::string>{});
    const std::vector<std::string> lines = JournalLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[lines.size() - 2].starts_with(std::string("Upload   ") + c.journal))
        << lines[lines.size() - 2];
    // "angenommen" has 10 letters, so its first occurrence must end the line: nothing may follow
    // it, such as the remark that the file stays.
    EXPECT_EQ(lines.back().find("angenommen"), lines.back().size() - 10) << lines.back();
  }
}

// The journal names a file in a Cyrillic or Greek folder with its letters
// (UTF-8); the service gets the name in its code page, as before.
TEST_F(UploadTest, TheJournalNamesAFileInANonLatinFolderWithItsLetters) {
  const std::string folder = data_.File(
      "\xD0\x91\xD1\x80\xD0\xBE\xD0\xBD\xD1\x8C "
      "\xCE\xBA\xCF\x81\xCE\xAC\xCF\x84\xCE\xB7\xCF\x83\xCE\xB7");
  ASSERT_TRUE(platform::CreateFolder(folder));
  const std::string file = folder + "/frei.txt";
  ASSERT_TRUE(testing::WriteBytes(file, "inhalt"));
  // The error text arrives with a one-byte umlaut (FC) and has to stand in the UTF-8 journal as C3
  // BC. The eight characters after that word come out as stars.
  service_.QueueAnswer("key20", "ok=false&agent=1&serial=4711&errors=E1%3DF%FCr+4711-ABC+gesperrt");
  Send(file);
  EXPECT_TRUE(platform::FileExists(file));
  const std::string journal = Read(FILEPATH + kJournalName);
  EXPECT_TRUE(platform::IsUtf8(journal)) << journal;
  EXPECT_TRUE(journal.ends_with("Upload   gesendet: [" + file +
                                "], 6 Bytes, abgelehnt: F\xC3\xBCr ******** gesperrt; Server "
                                "meldet Fehler\r\n"))
      << journal;
  EXPECT_EQ(service_.Requests("key20")[0].Field("filename"), platform::LocalToAnsi(file));
}

TEST_F(UploadTest, NoAnswerKeepsTheFile) {
  ASSERT_TRUE(testing::WriteBytes(frei_, "inhalt"));
  service_.Stop();
  Send(frei_);
  EXPECT_TRUE(platform::FileExists(frei_));
  EXPECT_FALSE(SERVER_OK);
  EXPECT_FALSE(UPLOAD_OK);
  EXPECT_EQ(area_.colours, (std::vector<int>{7, 4}));
  // The block between "Antwort:" and the dashes is exactly the missing
  // answer's text; the reason follows the dump with the other error lines.
  EXPECT_NE(Log().find("Antwort:\r\nkeine Verbindung\r\n" + std::string(35, '-') + "\r\n"),
            std::string::npos)
      << Log();
  // The missing answer is decoded like any other: its text becomes one entry without a name, so
  // agent, serial and ok are all absent and the three checks fail one after another. The journal
  // gives only the real reason, the refused connection.
  EXPECT_TRUE(
      Log().ends_with("Dekodierte Daten:\r\n (C) [keine Verbindung]\r\n"
                      "Fehler: keine Antwort: Verbindung abgelehnt\r\n"
                      "Fehler: [1] != [?]\r\nFehler: [4711] != [?]\r\nServer meldet Fehler\r\n"))
      << Log();
  EXPECT_EQ(JournalLines(), std::vector<std::string>{
                                "Upload   gesendet: [" + frei_ +
                                "], 6 Bytes, keine Antwort: Verbindung abgelehnt; bleibt liegen"});
}

TEST_F(UploadTest, ServiceErrorsAndMessagesReachTheNotificationText) {
  FEHLER_WIEDERHOLT_ANZEIGEN = false;
  INFO_ANZEIGEN = false;
  // The second round brings the same error id again. With repeats switched off the text must not
  // be added twice, which is why it is checked only after the loop.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(testing::WriteBytes(frei_, "inhalt"));
    service_.QueueAnswer(
        "key20", "ok=false&agent=1&serial=4711&errors=E7%3DDatei+%FCberpr%FCfen%0AE8&msg=m");
    Send(frei_);
  }
  // The umlaut is byte FC in the answer and 81 in the notification text, so the text is converted
  // on its way there.
  EXPECT_EQ(MELDUNGSTEXT,
            "Datei \x81"
            "berpr\x81"
            "fen\r\n\r\n")
      << "once per id, OEM";
  // Drops the E7 the loop recorded; otherwise that entry, and not E77, could be what keeps the
  // text empty. MELDUNGSTEXT is cleared as well, since it still holds the loop's message.
  AKN_ERRORS->zap();
  AKN_ERRORS->s("E77", "09:00:00");  // E7 is the beginning of a recorded id
  MELDUNGSTEXT.clear();
  ASSERT_TRUE(testing::WriteBytes(frei_, "inhalt"));
  service_.QueueAnswer("key20", "ok=false&agent=1&serial=4711&errors=E7%3Dx");
  Send(frei_);
  EXPECT_EQ(MELDUNGSTEXT, "");
}

}  // namespace
}  // namespace kovalo
