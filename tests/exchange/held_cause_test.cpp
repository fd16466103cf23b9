// A booking the download folder did not take is held or waits; the journal
// line and the box say why, in the user's words, so that the owner knows
// what to mend.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/exchange/inbox.h"
#include "platform/files.h"
#include "tests/exchange/exchange_fixture.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

class HeldCauseTest : public ExchangeTest {
 protected:
  // Outside the data folder, whose own folders are made again whenever
  // missing.
  testing::TempFolder outside_;
};

// Each row breaks the download folder in its own way, runs one cycle, compares journal line, box
// and log with the expected texts, then mends the folder and checks that housekeeping alone
// delivers the booking.
TEST_F(HeldCauseTest, TheJournalAndTheBoxNameWhyTheDownloadFolderRefused) {
  const std::string holding = FILEPATH + kHoldingFolderName + "/";
  struct Case {
    const char* what;
    std::string setting;  // below the row's own folder, unless a full path
    // Why the row cannot be made on this machine; empty when it is made.
    std::function<std::string(const std::string&)> break_it;
    std::function<void(const std::string&)> mend_it;
    bool holding_refuses;  // then the booking waits in the inbox
    std::string cause;
  };
  const Case cases[] = {
      {"a folder that existed and vanished", "share/",
       [](const std::string& base) {
         fs::create_directories(base + "share");
         // One successful store first, so that the folder counts as having existed. Without it the
         // missing folder would simply be made at first use and the row would see no refusal.
         const StoreResult first = StoreReceivedFiles(
             ReceivedFilesOf(*QUERY_DECODE("files=1&file1=x.txt&txt1=X")), base + "share/");
         fs::remove_all(base + "share");
         EXPECT_EQ(first.written, 1);
         return "";
       },
       [](const std::string& base) { fs::create_directories(base + "share"); }, false,
       "Ordner nicht erreichbar"},
      {"a file where a folder above should be", "laufwerk/buchungen/",
       [](const std::string& base) {
         // A plain file named laufwerk means no folder can be made below it.
         EXPECT_TRUE(testing::WriteBytes(base + "laufwerk", "-"));
         return "";
       },
       [](const std::string& base) { fs::remove(base + "laufwerk"); }, false,
       "Ordner kann nicht angelegt werden"},
      {"a folder in place of the booking's name", "voll/",
       [](const std::string& base) {
         // The folder itself takes files, but a finished file cannot be renamed over a directory
         // called a.txt, so only the last step fails.
         EXPECT_TRUE(fs::create_directories(base + "voll/a.txt"));
         return "";
       },
       [](const std::string& base) { fs::remove(base + "voll/a.txt"); }, false, "Schreibfehler"},
      {"a read-only disk", "platte/",
       [](const std::string& base) {
         fs::create_directories(base + "platte");
         // Mounting needs rights the test may not have; the returned reason then skips this row
         // instead of failing it.
         if (::mount("tmpfs", (base + "platte").c_str(), "tmpfs", MS_RDONLY, "size=64m") == 0)
           return std::string();
         return "cannot mount a read-only tmpfs here (" + std::string(std::strerror(errno)) + ")";
       },
       [](const std::string& base) { ::umount2((base + "platte").c_str(), MNT_DETACH); }, false,
       "keine Schreibrechte"},
      {"a setting that is no full path", "", [](const std::string&) { return ""; },
       [](const std::string&) {}, false, "kein vollst\xE4ndiger Pfad"},
      {"a file where a folder above should be, the holding folder refusing too",
       "laufwerk/buchungen/",
       [&holding](const std::string& base) {
         // Earlier rows leave the holding folder behind, so it has to go before a file can take
         // its name. The trailing slash is cut off because a path ending in one cannot name a
         // file.
         fs::remove_all(holding);
         EXPECT_TRUE(testing::WriteBytes(base + "laufwerk", "-"));
         EXPECT_TRUE(testing::WriteBytes(holding.substr(0, holding.size() - 1), "-"));
         return "";
       },
       [&holding](const std::string& base) {
         fs::remove(base + "laufwerk");
         fs::remove(holding.substr(0, holding.size() - 1));
       },
       true, "Ordner kann nicht angelegt werden"},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh base for each row keeps leftovers, and what the agent remembers of a folder, from
    // reaching the next row.
    const std::string base = outside_.Path() + "/row" + std::to_string(++row) + "/";
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    // An empty setting stands for the relative path row; its base folder comes into use only when
    // the row is mended.
    const std::string setting = c.setting.empty() ? "Buchungen-relativ" : base + c.setting;
    aConf->s("downloads", setting);
    if (const std::string why = c.break_it(base); !why.empty()) {
      std::fprintf(stderr, "row skipped (%s): %s\n", c.what, why.c_str());
      continue;
    }
    // Asked of the agent rather than taken from the setting, because the expected texts name the
    // folder as the agent resolves it.
    const std::string downloads = DownloadFolder();
    MELDUNGSTEXT.clear();
    AKN_ERRORS = Assoc::New();
    // The journal grows across all rows, so the new line is counted from here; the box text is
    // cleared instead.
    const std::size_t journal_start = JournalLines().size();

    service_.QueueAnswer("key20", "agent=1&serial=4711&files=1&file1=a.txt&txt1=A");
    LAST_DOWNLOAD = 0;
    DOWNLOAD(nullptr, &area_);
    EXPECT_FALSE(DOWNLOAD_OK);
    const std::vector<std::string> journal = JournalLines();
    EXPECT_EQ(journal.size(), journal_start + 1) << "one line for the one file";
    std::string line, box;
    if (c.holding_refuses) {
      line = "Download empfangen: [a.txt], 1 Bytes, wartet im Eingang: weder in [" + downloads +
             "] noch in [" + holding + "] zu speichern (" + c.cause + ")";
      // This box text names no cause; only the journal line does. The literal is split after \xFC
      // because the c that follows is a hex digit and would be read as part of the escape.
      box = "Fehler: 1 empfangene Datei(en) warten im Eingang [" + InboxFolder() +
            "]: weder der Download-Ordner noch der Ordner f\xFCr zur\xFC"
            "ckgehaltene Dateien nahm sie auf; sie werden zugestellt, sobald Platz ist";
      EXPECT_EQ(InboxEntries().size(), 1u);
    } else {
      line =
          "Download empfangen: [a.txt], 1 Bytes, zur\xFC"
          "ckgehalten in [" +
          holding + "]: der Download-Ordner [" + downloads + "] nahm sie nicht auf (" + c.cause +
          ")";
      box = "Fehler: 1 empfangene Datei(en) konnten nicht in den Download-Ordner [" + downloads +
            "] geschrieben werden (" + c.cause + ") und liegen in [" + holding +
            "]; sie werden zugestellt, sobald der Ordner wieder beschreibbar ist";
      EXPECT_EQ(Read(holding + "a.txt"), "A");
    }
    // Guards back(), which is undefined on an empty vector; a missing line then shows up as a
    // plain mismatch.
    EXPECT_EQ(journal.empty() ? "" : journal.back(), line);
    std::string shown = MELDUNGSTEXT;
    while (shown.ends_with("\r\n")) shown.resize(shown.size() - 2);
    // The box is held in the OEM code page, so the expected text is converted first, while the log
    // below is searched for the unconverted text.
    EXPECT_EQ(shown, platform::ConvToOemCP(box));
    EXPECT_NE(Read(FILEPATH + "download.log").find(box), std::string::npos);

    c.mend_it(base);
    // This row's mend_it does nothing; its cure is a full path in the setting, which
    // DownloadFolder() below then picks up.
    if (c.setting.empty()) aConf->s("downloads", base + "Buchungen/");
    // No answer is queued for this step: the booking has to come from the holding folder or, in
    // the last row, from the inbox.
    DownloadHousekeeping();
    EXPECT_EQ(Read(DownloadFolder() + "a.txt"), "A");
    // Also what the next row relies on, since all rows share one holding folder and one inbox.
    EXPECT_TRUE(platform::ListFolder(holding).empty());
    EXPECT_TRUE(InboxEntries().empty());
  }
}

}  // namespace
}  // namespace kovalo
