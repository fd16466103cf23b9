// Names of received files: what Windows cannot hold is stored under a safe
// name, and no two names of one answer land on the same file. The rules are
// checked as tables on every system; the store test writes real files, so
// that under Windows the system itself shows that nothing merges or vanishes.
#include "agent/exchange/received_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "agent/exchange/decode.h"
#include "agent/exchange/download.h"
#include "agent/state/state.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace kovalo {
namespace {

namespace fs = std::filesystem;

// Checks how received names become file names, first one name at a time, then as whole lists, then
// with real files. WindowsSafeName mends a single name by itself, while StoredNames must see the
// names of one answer together, because a mended name can meet another that was received as it
// stands. The last test takes an answer through decoding, naming and storing, and reads the folder
// back to see that nothing was merged or lost.
TEST(WindowsSafeName, NamesWindowsCannotHoldGetASafeOne) {
  struct Case {
    std::string received;
    std::string stored;
  };
  // Each refused character, and each dot or space at the end, becomes one underscore, so "a.txt.
  // ." ends in three. A device name gets an underscore in front, but this is judged after the
  // replacing: "con?.txt" becomes "con_.txt" and needs no more. The part before the first dot must
  // match as a whole, so CONSOLE and COM10 stay.
  const Case cases[] = {
      // Nothing to do.
      {"buchung_01.txt", "buchung_01.txt"},
      {".hidden", ".hidden"},
      {"con-gress.txt", "con-gress.txt"},
      {"CONSOLE", "CONSOLE"},
      {"COM10.txt", "COM10.txt"},
      {"a b.txt", "a b.txt"},
      {"Gr\xFC\xDF"
       "e.txt",
       "Gr\xFC\xDF"
       "e.txt"},
      // Characters Windows refuses.
      {"a<b>c.txt", "a_b_c.txt"},
      {"\"x\"|y?*.txt", "_x__y__.txt"},
      {"tab\there\x1F.txt", "tab_here_.txt"},
      // A dot or space at the end, which Windows would drop.
      {"a.txt.", "a.txt_"},
      {"a.txt ", "a.txt_"},
      {"a.txt. .", "a.txt___"},
      {"...", "___"},
      // Device names, in any case, with any extension.
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Prn.tar.gz", "_Prn.tar.gz"},
      {"aux", "_aux"},
      {"NUL.", "NUL_"},  // no longer a device name once the dot is gone
      {"nul .txt", "_nul .txt"},
      {"COM1", "_COM1"},
      {"com9.log", "_com9.log"},
      {"LPT1.txt", "_LPT1.txt"},
      {"lpt0", "_lpt0"},
      {"COM\xB9.txt", "_COM\xB9.txt"},  // superscript one
      {"con?.txt", "con_.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsSafeName(c.received), c.stored) << c.received;
  }
}

// On every system: a received name never reaches another folder, a stream
// or a device, and the empty name is no reason to drop a booking.
TEST(PlainName, NamesThatCouldLeaveTheFolderStayInsideIt) {
  struct Case {
    std::string received;
    std::string stored;
  };
  const std::string longest(kLongestPlainName - 4, 'x');
  const Case cases[] = {
      {"buchung_01.txt", "buchung_01.txt"},
      {".hidden", ".hidden"},
      {"buchung 10:15.txt", "buchung 10_15.txt"},
      {"2026/buchung.txt", "2026_buchung.txt"},
      {"..\\..\\x.txt", ".._.._x.txt"},
      {"/etc/passwd", "_etc_passwd"},
      {"C:\\boot.ini", "C__boot.ini"},
      {"a:stream", "a_stream"},
      {std::string("a\0b", 3), "a_b"},
      {"tab\there\x7F", "tab_here_"},
      {".", "_"},
      {"..", "__"},
      {"", "unbenannt"},
      {longest + ".txt", longest + ".txt"},
      {longest + "yy.txt", longest + ".txt"},
      {std::string(200, 'z'), std::string(kLongestPlainName, 'z')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainName(c.received), c.stored) << c.received;
    EXPECT_EQ(StoredNames({c.received}, false), std::vector<std::string>{c.stored}) << c.received;
  }
  // A file without a name is named by its content alone.
  EXPECT_EQ(UnnamedName("Buchung A"), UnnamedName("Buchung A"));
  EXPECT_NE(UnnamedName("Buchung A"), UnnamedName("Buchung B"));
  EXPECT_EQ(UnnamedName("").size(), std::string("unbenannt-").size() + 8);
  EXPECT_EQ(PlainName(UnnamedName("x")), UnnamedName("x"));
  // Windows' own rules come on top.
  EXPECT_EQ(StoredNames({"con:x.txt"}, true), std::vector<std::string>{"con_x.txt"});
  EXPECT_EQ(StoredNames({"", ""}, true), (std::vector<std::string>{"unbenannt", "unbenannt"}))
      << "the same received name twice is the same file";
}

TEST(StoredNames, DifferentReceivedNamesNeverShareAFile) {
  struct Case {
    const char* what;
    std::vector<std::string> received;
    bool windows;
    std::vector<std::string> stored;
  };
  // The result has one entry per received name, in the same order. A name that needs no change
  // keeps it even when it comes last: "a_.txt" stays, and the two names mended to it get " (2)"
  // and " (3)" before the extension. Identical received names share a file on purpose. The
  // temporary files' pattern is avoided on other systems too.
  const Case cases[] = {
      {"plain names as they stand", {"a.txt", "b.txt"}, true, {"a.txt", "b.txt"}},
      {"the same name twice: the later replaces the earlier",
       {"a.txt", "a.txt", "x?", "x?"},
       true,
       {"a.txt", "a.txt", "x_", "x_"}},
      {"a.txt. never replaces a.txt", {"a.txt.", "a.txt"}, true, {"a.txt_", "a.txt"}},
      {"a made-safe name yields to a received one",
       {"a?.txt", "a*.txt", "a_.txt"},
       true,
       {"a_ (2).txt", "a_ (3).txt", "a_.txt"}},
      {"case apart on Windows only",
       {"Buchung.txt", "buchung.txt", "\xC4.txt", "\xE4.txt"},
       true,
       {"Buchung.txt", "buchung (2).txt", "\xC4.txt", "\xE4 (2).txt"}},
      {"case apart elsewhere",
       {"Buchung.txt", "buchung.txt"},
       false,
       {"Buchung.txt", "buchung.txt"}},
      {"no change elsewhere", {"a?.txt", "CON", "a.txt."}, false, {"a?.txt", "CON", "a.txt."}},
      {"a number without an extension", {"CON", "_con"}, true, {"_CON (2)", "_con"}},
      {"the temporary files' pattern is left to the sweep nowhere",
       {".kovalo-tmp-AbCd1234", ".kovalo-tmp-AbCd1234_"},
       false,
       {".kovalo-tmp-AbCd1234_ (2)", ".kovalo-tmp-AbCd1234_"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredNames(c.received, c.windows), c.stored) << c.what;
  }
}

TEST(StoredNames, ManyCollidingNamesStayApart) {
  // Random names from a small alphabet of troublesome characters collide a
  // lot; each distinct received name must end up in a file of its own.
  std::mt19937 gen(7);
  // Both cases of one letter, the dot and space that may not end a name, and two characters that
  // are replaced by the same underscore.
  const std::string alphabet = "aA.? *";
  for (bool windows : {true, false}) {
    for (int round = 0; round < 200; ++round) {
      std::vector<std::string> received;
      for (int i = 0; i < 12; ++i) {
        std::string name;
        // The length, one to four characters, is drawn once at the start of the loop. Names this
        // short also repeat, which covers identical names.
        for (int k = 1 + gen() % 4; k > 0; --k) name += alphabet[gen() % alphabet.size()];
        received.push_back(name);
      }
      const std::vector<std::string> stored = StoredNames(received, windows);
      ASSERT_EQ(stored.size(), received.size());
      // Maps a stored name to the received name that took it first.
      std::map<std::string, std::string> owner;
      for (std::size_t i = 0; i < received.size(); ++i) {
        std::string key = stored[i];
        if (windows) {
          // Windows treats names that differ in case as one file, so they are compared in lower
          // case. The cast to unsigned char is needed because tolower is undefined for negative
          // values.
          for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          // A name that is already safe must come back unchanged. This catches a number or
          // underscore that makes a name unsafe again.
          EXPECT_EQ(WindowsSafeName(stored[i]), stored[i]) << "not safe: " << stored[i];
        }
        // emplace leaves an existing entry alone, so at->second is the earlier owner. Sharing is
        // accepted if that owner had the identical received name.
        const auto [at, fresh] = owner.emplace(key, received[i]);
        EXPECT_TRUE(fresh || at->second == received[i])
            << "[" << received[i] << "] and [" << at->second << "] both in [" << stored[i] << "]";
      }
    }
  }
}

class ReceivedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() / ("kovalo-names-" + std::to_string(random()));
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "download");
    // The data folder lies under the same root, so files that were held back instead of stored
    // would be removed with it.
    FILEPATH = (root_ / "data").string() + platform::FolderSeparator();
    downloads_ = (root_ / "download").string() + platform::FolderSeparator();
  }
  void TearDown() override {
    std::error_code ignored;
    // The form with an error code does not throw, so a folder that cannot be removed does not fail
    // the test.
    fs::remove_all(root_, ignored);
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : platform::ListFolder(downloads_)) {
      std::string content;
      // A file that is listed but cannot be read is reported, and the loop goes on to the others.
      EXPECT_TRUE(platform::ReadWholeFile(downloads_ + name, content)) << name;
      files[name] = content;
    }
    return files;
  }
  fs::path root_;
  std::string downloads_;
};

TEST_F(ReceivedFilesTest, EveryReceivedNameArrivesInAFileOfItsOwn) {
  // Seven files with three traps: a dot at the end, a mended name that meets a received one, and
  // two names that differ in case alone.
  const AssocRef oRX = QUERY_DECODE(
      "files=7&file1=a.txt&txt1=A&file2=a.txt.&txt2=A-dot&file3=con.txt&txt3=CON"
      "&file4=frage%3F.txt&txt4=Q&file5=frage_.txt&txt5=U&file6=B.txt&txt6=B1&file7=b.txt&txt7=B2");
  const ReceivedFiles received = ReceivedFilesOf(*oRX);
  ASSERT_EQ(received.size(), 7u);
  std::map<std::string, std::string> expected;  // stored name -> content
  // Built from the names chosen before anything is written. Two files with the same stored name
  // would leave one entry here, so the map alone does not prove that seven files exist.
  for (const ReceivedFile& file : received) expected[file.name] = file.content;
  EXPECT_EQ(received[1].received, "a.txt.");
  const StoreResult stored = StoreReceivedFiles(received, downloads_);
  EXPECT_EQ(stored.written, 7);
  // Where each file went is reported in the order of the input; none may have gone to the holding
  // folder.
  EXPECT_EQ(stored.each, std::vector<StoreResult::Where>(7, StoreResult::Where::kDownloads));
  EXPECT_EQ(Files(), expected) << "what the system holds is what was stored";
  if (platform::WindowsNameRules()) {
    // "frage?.txt" comes before "frage_.txt" but is the one to get the number, because the other
    // was received in that form. Of B.txt and b.txt neither needs mending, so the first keeps its
    // name.
    EXPECT_EQ(expected, (std::map<std::string, std::string>{{"a.txt", "A"},
                                                            {"a.txt_", "A-dot"},
                                                            {"_con.txt", "CON"},
                                                            {"frage_ (2).txt", "Q"},
                                                            {"frage_.txt", "U"},
                                                            {"B.txt", "B1"},
                                                            {"b (2).txt", "B2"}}));
  } else {
    // Without the Windows rules the names stay exactly as they were sent, including the dot at the
    // end and the question mark.
    EXPECT_EQ(expected.at("a.txt."), "A-dot");
    EXPECT_EQ(expected.at("frage?.txt"), "Q");
  }
}

}  // namespace
}  // namespace kovalo
