/*
 * Checks reading and writing whole files against real files in a temporary folder. Reading strips
 * spaces at both ends while writing stores the bytes untouched, so a text with outer spaces does
 * not come back as it was written. Failures show only in the result: an empty text from a read,
 * false from a write.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/foundation/text_helpers.h"
#include "tests/support/temp_folder.h"

namespace kovalo {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder.
// A fatal failure in SetUp keeps the test body from running without one.
class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.Path().empty()); }
  TempFolder dir_;
};

TEST_F(FileHelpers, ReadStripsBlanksOnlyAtBothEnds) {
  struct Case {
    std::string content, want;
  };
  // The rows built from this cover 10239, 10240, 10241 and 20480 bytes. The variant with blanks
  // loses its first and last byte, which leaves 10238.
  const std::string big(10240, 'x');
  std::string big_with_blanks = big;
  big_with_blanks[0] = ' ';
  big_with_blanks[10239] = ' ';
  // Only the space counts as a blank: the line end in "  x\r\n" stays, and a tab shields the
  // spaces behind it.
  const Case cases[] = {
      {"  x\r\n", "x\r\n"},
      {"", ""},
      {"     ", ""},
      {"\t a \t", "\t a \t"},
      {std::string("\0 a\0", 4), std::string("\0 a\0", 4)},
      {"\xE4\xF6\xFC \r\n ", "\xE4\xF6\xFC \r\n"},
      {big, big},
      {big + "y", big + "y"},
      {big + big, big + big},
      {big.substr(1), big.substr(1)},
      {big_with_blanks, big.substr(1, 10238)},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(k);
    const std::string path = dir_.File("f" + std::to_string(k++) + ".txt");
    ASSERT_TRUE(WriteBytes(path, c.content));
    EXPECT_EQ(MyReadFile(path), c.want);
  }
}

// The three failures give the same result as an empty file, so a caller cannot tell them apart by
// the text.
TEST_F(FileHelpers, MissingOrUnreadableReadsAsEmpty) {
  EXPECT_EQ(MyReadFile(dir_.File("nicht-da.txt")), "");
  EXPECT_EQ(MyReadFile(dir_.Path()), "");  // a folder
  EXPECT_EQ(MyReadFile(""), "");
}

TEST_F(FileHelpers, WriteReplacesTheWholeFile) {
  const std::string path = dir_.File("upload.log");
  // The old content is far longer than the new, so any bytes left over from it would show.
  ASSERT_TRUE(WriteBytes(path, std::string(5000, 'a')));
  EXPECT_TRUE(MyWriteFile(path, "neu\r\n"));
  EXPECT_EQ(ReadBytes(path), "neu\r\n");

  EXPECT_TRUE(MyWriteFile(path, ""));
  // The size is taken from the file system because MyReadFile would return "" for a missing file
  // as well.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);

  // 6 + 30000 + 2 = 30008 bytes; the read drops two spaces at each end and returns 30004.
  const std::string bytes = std::string("  \0\xFF\r\n", 6) + std::string(30000, 'z') + "  ";
  EXPECT_TRUE(MyWriteFile(path, bytes));
  EXPECT_EQ(ReadBytes(path), bytes);  // written as it stands, blanks too
  EXPECT_EQ(MyReadFile(path), bytes.substr(2, bytes.size() - 4));
}

TEST_F(FileHelpers, WriteCreatesAndLeavesNoTemporaryBehind) {
  const std::string path = dir_.File("config.ini");
  EXPECT_TRUE(MyWriteFile(path, "agent = 1\r\n"));
  EXPECT_EQ(MyReadFile(path), "agent = 1\r\n");
  EXPECT_TRUE(MyWriteFile(path, "agent = 2\r\n"));
  // The second write went over an existing file, and the listing must still hold that one name
  // alone.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
}

TEST_F(FileHelpers, WriteIntoMissingFolderFailsQuietly) {
  // The write does not create the missing folder.
  const std::string path = dir_.File("fehlt/x.txt");
  EXPECT_FALSE(MyWriteFile(path, "x"));
  EXPECT_EQ(MyReadFile(path), "");
}

}  // namespace
}  // namespace kovalo
