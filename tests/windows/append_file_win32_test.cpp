// Appending a line on Windows: after a torn last line, beside a reader, and
// a rename over an older file; renaming without replacing.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::ReadBytes;
using kovalo::wintest::TempFolder;
using kovalo::wintest::Wide;
using kovalo::wintest::WriteBytes;

// The third argument is the line end AppendLine puts before the new text when the file's last line
// lacks one. A missing or empty file gets none in front.
TEST(AppendLine, StartsOnALineOfItsOwnAfterATornOne) {
  TempFolder folder;
  const std::string path = folder.File("journal.log");
  ASSERT_TRUE(platform::AppendLine(path, "eins\r\n", "\r\n")) << "made when missing";
  EXPECT_EQ(ReadBytes(path), "eins\r\n");

  struct Case {
    const char* before;
    const char* after;
  };
  // "a\r\nhalb" gains "\r\n" before "x", while "a\r\n" gains nothing. A lone "\r" does not count
  // as a line end, so the whole "\r\n" follows it and the file reads "a\r\r\nx\r\n".
  const Case cases[] = {
      {"", "x\r\n"},
      {"a\r\n", "a\r\nx\r\n"},
      {"a\r\nhalb", "a\r\nhalb\r\nx\r\n"},
      {"a\r", "a\r\r\nx\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(path, c.before));
    EXPECT_TRUE(platform::AppendLine(path, "x\r\n", "\r\n")) << c.before;
    EXPECT_EQ(ReadBytes(path), c.after) << c.before;
  }
}

TEST(AppendLine, GoesOnWhileAnotherProgramReadsAndRenamesOnlyWhenItLetsGo) {
  TempFolder folder;
  const std::string path = folder.File("journal.log");
  const std::string older = folder.File("journal.1.log");
  ASSERT_TRUE(WriteBytes(path, "a\r\n"));
  ASSERT_TRUE(WriteBytes(older, "alt\r\n"));
  // An editor's way of reading: no renaming meanwhile.
  HANDLE reader = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // The reader shares writing but not deletion. Appending needs only the first, renaming needs the
  // second, so the one succeeds and the other fails on the same open handle.
  EXPECT_TRUE(platform::AppendLine(path, "b\r\n", "\r\n"));
  EXPECT_FALSE(platform::MoveFileOver(path, older));
  // A refused move must leave the target as it was, or the older journal would be lost for
  // nothing.
  EXPECT_EQ(ReadBytes(older), "alt\r\n");
  CloseHandle(reader);

  EXPECT_TRUE(platform::MoveFileOver(path, older));
  EXPECT_EQ(ReadBytes(older), "a\r\nb\r\n");
  // ReadBytes gives no value for a missing file, which tells a moved file from an emptied one.
  EXPECT_FALSE(ReadBytes(path).has_value());
}

// A new journal begins with the byte-order mark that older Windows editors
// need to read UTF-8; a file that has content gets none in the middle.
TEST(AppendLine, ANewFileBeginsWithTheGivenStart) {
  TempFolder folder;
  const std::string path = folder.File("journal.log");
  EXPECT_EQ(platform::Utf8FileStart(), "\xEF\xBB\xBF");
  ASSERT_TRUE(platform::AppendLine(path, "eins\r\n", "\r\n", platform::Utf8FileStart()));
  ASSERT_TRUE(platform::AppendLine(path, "zwei\r\n", "\r\n", platform::Utf8FileStart()));
  EXPECT_EQ(ReadBytes(path),
            "\xEF\xBB\xBF"
            "eins\r\nzwei\r\n");
}

// Renaming without replacing: another program's new file under the target
// name stays; a file that its writer holds open without sharing deletion
// cannot be renamed, and says so.
TEST(MoveFileNoReplace, NeverReplacesAndTellsAFileHeldOpen) {
  TempFolder folder;
  const std::string from = folder.File("frei.txt");
  const std::string to = folder.File(".kovalo-up-frei.txt");
  ASSERT_TRUE(WriteBytes(from, "alt"));
  EXPECT_EQ(platform::MoveFileNoReplace(from, to), platform::MoveResult::kMoved);
  EXPECT_EQ(ReadBytes(to), "alt");
  EXPECT_FALSE(ReadBytes(from).has_value());
  EXPECT_EQ(platform::MoveFileNoReplace(from, to), platform::MoveResult::kSourceMissing);

  ASSERT_TRUE(WriteBytes(from, "neu"));
  EXPECT_EQ(platform::MoveFileNoReplace(to, from), platform::MoveResult::kTargetExists);
  EXPECT_EQ(ReadBytes(from), "neu");
  EXPECT_EQ(ReadBytes(to), "alt");

  // As a producer writes: sharing reading and writing, not deleting.
  HANDLE writer = CreateFileW(Wide(from).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::MoveFileNoReplace(from, folder.File("x.txt")),
            platform::MoveResult::kHeldOpen);
  CloseHandle(writer);
  EXPECT_EQ(platform::MoveFileNoReplace(from, folder.File("x.txt")), platform::MoveResult::kMoved);
}

}  // namespace
