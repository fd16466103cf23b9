// config.ini: the first start, reading rules, saving.
#include "agent/state/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "agent/state/state.h"
#include "platform/files.h"
#include "tests/support/temp_folder.h"

namespace kovalo {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Checks how config.ini is created, read and saved, using real files in temporary folders. SetUp
// points the global FILEPATH below such a folder, a test may put bytes at Ini(), and READ_CONFIG
// turns them into an ordered set of names and values. Tests that save first store that result in
// the global aConf, because SaveConfig works on it, and then compare the file's bytes or a second
// read. FILEPATH and aConf are shared by the whole process, so each test sets what it relies on.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAgentState();
    // Only the path is set; the data folder itself does not exist yet, which the first-start test
    // depends on.
    FILEPATH = tmp_.Path() + "/data/";
  }
  std::string Ini() const { return FILEPATH + "config.ini"; }
  // Makes the data folder itself, and mkdir fails on an existing one, so call this once per test
  // and before READ_CONFIG, which would create the folder.
  void WriteIni(const std::string& text) {
    ASSERT_EQ(mkdir(FILEPATH.c_str(), 0700), 0);
    ASSERT_TRUE(WriteBytes(Ini(), text));
  }

  // GoogleTest builds a new fixture for each test, so no test finds the config.ini of another.
  TempFolder tmp_;
};

TEST_F(ConfigFileTest, FirstStartCreatesFoldersAndTheExactDefaultFile) {
  AssocRef conf = READ_CONFIG(nullptr);

  struct stat st {};
  // The empty name stands for the data folder itself.
  for (const char* sub : {"", "download", "upload"}) {
    ASSERT_EQ(stat((FILEPATH + sub).c_str(), &st), 0) << sub;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << sub;
  }
  EXPECT_EQ(ReadBytes(Ini()),
            "key = \r\n"
            "uploadfile = " +
                FILEPATH +
                "upload/frei.txt\r\n"
                "uploadobjfile = " +
                FILEPATH +
                "upload/objekt.txt\r\n"
                "downloads = " +
                FILEPATH +
                "download/\r\n"
                "agent = 1\r\n");
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the customer key";

  // The key counts as an entry although its value is empty.
  EXPECT_EQ(conf->len(), 5);
  EXPECT_EQ(conf->r("key"), Value(""));
  EXPECT_EQ(conf->r("uploadfile"), Value(FILEPATH + "upload/frei.txt"));
  EXPECT_EQ(conf->r("downloads"), Value(FILEPATH + "download/"));
  EXPECT_EQ(conf->r("agent"), Value("1"));
}

// Four levels are missing below the temporary folder, so a single mkdir of the last one would
// fail.
TEST_F(ConfigFileTest, MissingFoldersAboveTheDataFolderAreMade) {
  FILEPATH = tmp_.Path() + "/home/.local/share/kovalo_agent/";
  AssocRef conf = READ_CONFIG(nullptr);
  EXPECT_EQ(ReadBytes(Ini()), DefaultConfigText(FILEPATH));
}

// Three blanks hold no setting: the defaults are returned and also written over the file, unlike
// the unreadable file further down, which is left alone.
TEST_F(ConfigFileTest, BlankFileIsTreatedAsMissing) {
  WriteIni("   ");
  AssocRef conf = READ_CONFIG(nullptr);
  EXPECT_EQ(conf->r("agent"), Value("1"));
  EXPECT_EQ(ReadBytes(Ini()), DefaultConfigText(FILEPATH));
}

TEST_F(ConfigFileTest, LinesAreReadByTheirRules) {
  struct Case {
    const char* ini;
    const char* name;
    Value expected;
  };
  // Blanks around name and value go, a value ends at a second equals sign ("host=x" gives "host"),
  // a line without one gives an empty value, and the last of two equal names wins.
  const Case cases[] = {
      {"  agent  =  7  \r\n", "agent", "7"},
      {"proxy = host=x\r\n", "proxy", "host"},
      {"agent\r\n", "agent", ""},
      {"agent = 1\r\nagent = 2\r\n", "agent", "2"},
      {"key = 4711-AB \r\n", "key", "4711-AB"},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    FILEPATH = tmp.Path() + "/";
    ASSERT_TRUE(WriteBytes(FILEPATH + "config.ini", c.ini));
    AssocRef conf = READ_CONFIG(nullptr);
    EXPECT_EQ(conf->r(c.name), c.expected) << c.ini;
  }
}

TEST_F(ConfigFileTest, EmptyNamesAreSkippedAndRepeatedNamesKeepTheirPlace) {
  // " = 5" has no name left once its blank is cut, and the empty line has none either, so two
  // entries remain. The second agent line changes the value at place 0 instead of moving behind
  // key.
  WriteIni(" = 5\r\n\r\nagent = 1\r\nkey = k\r\nagent = 2\r\n");
  AssocRef conf = READ_CONFIG(nullptr);
  ASSERT_EQ(conf->len(), 2);
  const List pairs = conf->arr();
  EXPECT_EQ((*(*pairs)[0].AsList())[0], Value("agent"));
  EXPECT_EQ((*(*pairs)[0].AsList())[1], Value("2"));
  EXPECT_EQ((*(*pairs)[1].AsList())[0], Value("key"));
}

TEST_F(ConfigFileTest, LineEndsByteOrderMarkAndCodePageOfTheFile) {
  // What editors and older agents leave behind reads like the agent's own
  // file: the same entries, paths with their letters intact.
  const std::string polish = "/home/\xC5\x82ukasz/frei.txt";  // UTF-8
  const std::string german = "/home/j\xC3\xA4ger/frei.txt";   // UTF-8
  struct Case {
    const char* what;
    std::string ini;
    std::string key;
    std::string uploadfile;
  };
  // In the last case \xE4 followed by "g" is not valid UTF-8, so the text is taken as
  // Windows-1252, where that byte is the same letter as \xC3\xA4 in UTF-8.
  const Case cases[] = {
      {"CR LF", "key = 12345-ABCD\r\nuploadfile = " + polish + "\r\n", "12345-ABCD", polish},
      {"LF alone", "key = 12345-ABCD\nuploadfile = " + polish + "\n", "12345-ABCD", polish},
      {"mixed, no end", "key = 12345-ABCD\nuploadfile = " + polish, "12345-ABCD", polish},
      {"byte-order mark", "\xEF\xBB\xBFkey = 12345-ABCD\r\nuploadfile = " + polish + "\r\n",
       "12345-ABCD", polish},
      {"Windows-1252 of an older agent",
       "key = 12345-ABCD\r\nuploadfile = /home/j\xE4ger/frei.txt\r\n", "12345-ABCD", german},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    FILEPATH = tmp.Path() + "/";
    ASSERT_TRUE(WriteBytes(FILEPATH + "config.ini", c.ini));
    AssocRef conf = READ_CONFIG(nullptr);
    // A byte-order mark left on the first name would still give two entries, but the lookup of
    // "key" below would then miss.
    EXPECT_EQ(conf->len(), 2) << c.what;
    EXPECT_EQ(conf->r("key"), Value(c.key)) << c.what;
    EXPECT_EQ(conf->r("uploadfile"), Value(c.uploadfile)) << c.what;
  }
}

TEST_F(ConfigFileTest, EveryByteOrderMarkBeforeANameGoesAndASaveReadsBackAlike) {
  struct Case {
    const char* what;
    std::string ini;
    std::vector<std::string> names;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // In the third case mark, blank, mark, blank stand before b. Cutting blanks once and marks once
  // would not reach the name; both must go until neither is left.
  const Case cases[] = {
      {"three at the start", bom + bom + bom + "key = 1\r\n", {"key"}},
      {"two inside", "a = 1\n" + bom + bom + "b = 2\n", {"a", "b"}},
      {"with blanks between", "a = 1\r\n" + bom + " " + bom + " b = 2\r\n", {"a", "b"}},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    FILEPATH = tmp.Path() + "/";
    // Ini() is put together from FILEPATH at each call, so it already names this case's folder.
    ASSERT_TRUE(WriteBytes(Ini(), c.ini));
    aConf = READ_CONFIG(nullptr);
    std::vector<std::string> names;
    const List stored = aConf->narr();
    for (const Value& name : *stored) names.push_back(name.Text());
    EXPECT_EQ(names, c.names) << c.what;

    SaveConfig("k", "u", "d", "1", "o");
    // Taken after the save, which adds its own names to a or b. A mark still stuck to a stored
    // name would be lost on reading back and show up as a difference.
    const List saved = aConf->arr();
    const List again = READ_CONFIG(nullptr)->arr();
    // Must stop the test on unequal sizes, since the loop indexes both lists by the length of one.
    ASSERT_EQ(again->size(), saved->size()) << c.what;
    for (std::size_t i = 0; i < saved->size(); ++i) {
      const auto& want = *(*saved)[i].AsList();
      const auto& got = *(*again)[i].AsList();
      EXPECT_EQ(got[0].Text(), want[0].Text()) << c.what;
      EXPECT_EQ(got[1].Text(), want[1].Text()) << c.what;
    }
  }
}

TEST_F(ConfigFileTest, LocalNamesAreWrittenBackAsTheyAre) {
  // Letters of any script in the data folder and the settings: the default
  // file and a save keep them byte for byte, in CR LF lines.
  FILEPATH = tmp_.Path() +
             "/\xC5\x81ukasz \xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
             "\xE6\x9D\x8E\xE9\x9B\xB7/kovalo_agent/";
  aConf = READ_CONFIG(nullptr);
  EXPECT_EQ(ReadBytes(Ini()), DefaultConfigText(FILEPATH));
  EXPECT_EQ(aConf->r("downloads"), Value(FILEPATH + "download/"));

  // Two paths joined by a semicolon are one value here and must come back unsplit.
  const std::string upload = "/m\xC3\xBCller/\xE6\x9D\x8E.txt;/b/frei.txt";
  SaveConfig("4711-\xC3\x84", upload, FILEPATH + "download/", "1", "");
  AssocRef again = READ_CONFIG(nullptr);
  EXPECT_EQ(again->r("uploadfile"), Value(upload));
  EXPECT_EQ(again->r("key"), Value("4711-\xC3\x84"));
  EXPECT_NE(ReadBytes(Ini()).find("uploadfile = " + upload + "\r\n"), std::string::npos);
}

TEST_F(ConfigFileTest, UnreadableFileIsNotOverwritten) {
  // A folder in the place of config.ini cannot be read; its content must
  // survive while the agent runs on the defaults.
  ASSERT_EQ(mkdir(FILEPATH.c_str(), 0700), 0);
  // Reading a folder as a file fails for root too, whereas a file with its permissions removed
  // would still open.
  ASSERT_EQ(mkdir(Ini().c_str(), 0700), 0);
  AssocRef conf = READ_CONFIG(nullptr);
  EXPECT_EQ(conf->r("agent"), Value("1"));
  struct stat st {};
  ASSERT_EQ(stat(Ini().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(ConfigFileTest, SaveKeepsOrderAndUnknownKeysAndAddsOptions) {
  WriteIni("proxy = p:3128\r\nkey = old\r\npport = 8443\r\nagent = 1\r\n");
  aConf = READ_CONFIG(nullptr);
  // The two switches get opposite values, so mixing them up would show in disp_info = n and
  // disp_err_c = j.
  INFO_ANZEIGEN = false;
  FEHLER_WIEDERHOLT_ANZEIGEN = true;

  // The arguments are key, uploadfile, downloads, agent and uploadobjfile, which is not the order
  // of the default file. Names already present keep their place, and missing ones follow at the
  // end, the two switches last.
  SaveConfig("12345-AB ", "/u/frei.txt", "/d/", "2", "/u/objekt.txt");

  EXPECT_EQ(ReadBytes(Ini()),
            "proxy = p:3128\r\n"
            "key = 12345-AB \r\n"
            "pport = 8443\r\n"
            "agent = 2\r\n"
            "uploadfile = /u/frei.txt\r\n"
            "downloads = /d/\r\n"
            "uploadobjfile = /u/objekt.txt\r\n"
            "disp_info = n\r\n"
            "disp_err_c = j\r\n");

  // The next start reads the trailing blank of the key away.
  AssocRef again = READ_CONFIG(nullptr);
  EXPECT_EQ(again->r("key"), Value("12345-AB"));
  EXPECT_EQ(again->r("disp_info"), Value("n"));
}

TEST_F(ConfigFileTest, FirstSaveOfTheDefaultFileOrdersTheKeys) {
  aConf = READ_CONFIG(nullptr);
  // The default file already has five names in its own order, so only disp_info and disp_err_c are
  // appended.
  SaveConfig("k", "u", "d/", "1", "o");
  EXPECT_EQ(ReadBytes(Ini()),
            "key = k\r\nuploadfile = u\r\nuploadobjfile = o\r\ndownloads = d/\r\n"
            "agent = 1\r\ndisp_info = j\r\ndisp_err_c = j\r\n");
}

// A download folder typed without its final separator would put every file
// beside the folder, named after it.
TEST_F(ConfigFileTest, TheDownloadFolderIsSavedWithItsFinalSeparator) {
  aConf = READ_CONFIG(nullptr);
  const std::string sep(1, platform::FolderSeparator());
  struct Case {
    std::string typed;
    std::string saved;
  };
  // Either slash at the end counts as a separator, whatever the platform uses, so "C:/Buchungen/"
  // gains nothing. An empty entry stays empty; adding a separator would turn it into the root
  // folder on POSIX.
  const Case cases[] = {
      {"/home/anna/Buchungen", "/home/anna/Buchungen" + sep},
      {"/home/anna/Buchungen" + sep, "/home/anna/Buchungen" + sep},
      {"C:/Buchungen/", "C:/Buchungen/"},
      {"C:\\Daten\\J\xC3\xBCrgen\\", "C:\\Daten\\J\xC3\xBCrgen\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SaveConfig("k", "u", c.typed, "1", "o");
    EXPECT_EQ(aConf->r("downloads", "?").Text(), c.saved) << c.typed;
    // The line end belongs to the search text, so a value with a second separator would not match.
    EXPECT_NE(ReadBytes(Ini()).find("downloads = " + c.saved + "\r\n"), std::string::npos);
    EXPECT_EQ(WithFinalSeparator(c.typed), c.saved);
  }
}

}  // namespace
}  // namespace kovalo
