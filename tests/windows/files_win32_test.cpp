// Files on Windows: local names in any script, both separators, long paths,
// and a replacement while somebody holds the old file open.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "tests/windows/win_fixture.h"

namespace {

using kovalo::wintest::Names;
using kovalo::wintest::ReadBytes;
using kovalo::wintest::TempFolder;
using kovalo::wintest::Wide;
using kovalo::wintest::WriteBytes;
using namespace std::chrono_literals;

// Holds a file open for reading the way most programs do: others may read
// and write, but not delete or rename it.
class Reader {
 public:
  explicit Reader(const std::string& path)
      : file_(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Reader() { Close(); }
  bool Open() const { return file_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_;
};

TEST(FilesWindows, LocalNamesInAnyScriptGoInAndComeBackUnchanged) {
  TempFolder dir("kovalo J\xC3\xBCrgen \xE6\x9D\x8E\xE9\x9B\xB7");  // "Jürgen 李雷"
  ASSERT_FALSE(dir.Path().empty());
  const std::string names[] = {
      "Gr\xC3\xBC\xC3\x9F"
      "e.txt",
      "\xD0\xB4\xD0\xBC.txt", "\xF0\x9F\x98\x80.txt"};  // "Grüße", "дм", an emoji
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(platform::ReplaceFileWhole(dir.File(name), "content of " + name));
    EXPECT_TRUE(platform::FileExists(dir.File(name)));
    std::string read;
    ASSERT_TRUE(platform::ReadWholeFile(dir.File(name), read));
    EXPECT_EQ(read, "content of " + name);
  }
  auto listed = platform::ListFolder(dir.Path());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, Names(dir.Path()));
  EXPECT_EQ(listed.size(), 3u);
}

TEST(FilesWindows, BothSeparatorsAndLongPathsWork) {
  TempFolder dir;
  const std::string deep = dir.Path() + "/a\\b/c";
  ASSERT_TRUE(platform::CreateFolders(deep));
  ASSERT_TRUE(platform::ReplaceFileWhole(deep + "/f.txt", "x"));
  EXPECT_EQ(ReadBytes(dir.Path() + "\\a\\b\\c\\f.txt"), "x");

  // Beyond the classic limit of 260 characters.
  std::string longer = dir.Path();
  while (longer.size() < 300) longer += "\\" + std::string(40, 'd');
  ASSERT_TRUE(platform::CreateFolders(longer));
  ASSERT_TRUE(platform::ReplaceFileWhole(longer + "\\long.txt", "far down"));
  std::string read;
  ASSERT_TRUE(platform::ReadWholeFile(longer + "\\long.txt", read));
  EXPECT_EQ(read, "far down");
  EXPECT_EQ(platform::FileSize(longer + "\\long.txt"), 8u);
  EXPECT_EQ(platform::ListFolder(longer), std::vector<std::string>{"long.txt"});
}

TEST(FilesWindows, NamesThatAreNoLocalNamesAreRefused) {
  TempFolder dir;
  const std::string broken[] = {
      dir.File("latin1 \xFC.txt"),                // Windows-1252, not UTF-8
      dir.File(std::string("cut\0off.txt", 11)),  // would name another file
      std::string(),
  };
  for (const std::string& path : broken) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(platform::ReplaceFileWhole(path, "x"));
    EXPECT_FALSE(platform::CreateFolder(path));
    std::string read = "untouched";
    EXPECT_FALSE(platform::ReadWholeFile(path, read));
    EXPECT_EQ(read, "");
  }
  EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST(FilesWindows, StampFollowsSizeAndWriteTime) {
  TempFolder dir;
  const std::string file = dir.File("s.txt");
  ASSERT_TRUE(platform::ReplaceFileWhole(file, "12345"));
  const auto stamp = platform::StampOf(file);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 5u);
  const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_LT(std::llabs(now_ns - stamp->mtime_ns), 60'000'000'000LL);
  EXPECT_FALSE(platform::StampOf(dir.Path()));  // a folder is no file
  EXPECT_FALSE(platform::FileExists(dir.Path()));
}

TEST(FilesWindows, ReplacementWaitsForAReaderThatLetsGo) {
  TempFolder dir;
  const std::string file = dir.File("frei.txt");
  ASSERT_TRUE(WriteBytes(file, "old"));
  Reader reader(file);
  ASSERT_TRUE(reader.Open());
  std::thread release([&] {
    std::this_thread::sleep_for(400ms);
    reader.Close();
  });
  const bool replaced = platform::ReplaceFileWhole(file, "new");
  release.join();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"frei.txt"});
}

TEST(FilesWindows, AReaderThatNeverLetsGoKeepsTheOldContentAndNoLeftovers) {
  TempFolder dir;
  const std::string file = dir.File("held.txt");
  ASSERT_TRUE(WriteBytes(file, "old"));
  Reader reader(file);
  ASSERT_TRUE(reader.Open());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::ReplaceFileWhole(file, "new"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  reader.Close();
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"held.txt"});

  // Many files at once: the held one fails alone.
  Reader again(file);
  const auto done = platform::ReplaceFilesWhole({{dir.File("a.txt"), "A"}, {file, "new"}});
  EXPECT_EQ(done, (std::vector<bool>{true, false}));
  again.Close();
  EXPECT_EQ(ReadBytes(dir.File("a.txt")), "A");
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.txt", "held.txt"}));
}

TEST(FilesWindows, AFolderOfTheTargetsNameIsNotWaitedFor) {
  TempFolder dir;
  ASSERT_TRUE(platform::CreateFolder(dir.File("taken")));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::ReplaceFileWhole(dir.File("taken"), "x"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"taken"});
}

}  // namespace
