// Files on Windows: local names in any script, both separators, long paths,
// and a replacement while somebody holds the old file open.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/files.h"
#include "platform/win32/wide.h"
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
  // A failed open leaves INVALID_HANDLE_VALUE behind, so a test checks Open() first where it
  // depends on the file really being held.
  explicit Reader(const std::string& path)
      : file_(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Reader() { Close(); }
  bool Open() const { return file_ != INVALID_HANDLE_VALUE; }
  // May be called more than once: the handle is reset, so the destructor does not close it again
  // after an explicit Close.
  void Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_;
};

TEST(FilesWindows, LocalNamesInAnyScriptGoInAndComeBackUnchanged) {
  // The folder's own name is in several scripts too, so each path below has to convert correctly
  // in more than its last part.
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
  // Sorted before comparing, so the order in which ListFolder returns names does not matter.
  auto listed = platform::ListFolder(dir.Path());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, Names(dir.Path()));
  // The count also shows that no temporary file stayed behind, which a comparison of two listings
  // would not reveal.
  EXPECT_EQ(listed.size(), 3u);
}

TEST(FilesWindows, BothSeparatorsAndLongPathsWork) {
  TempFolder dir;
  // Three levels, a, b and c, with the separators mixed; the file is then read back through
  // backslashes alone.
  const std::string deep = dir.Path() + "/a\\b/c";
  ASSERT_TRUE(platform::CreateFolders(deep));
  ASSERT_TRUE(platform::ReplaceFileWhole(deep + "/f.txt", "x"));
  EXPECT_EQ(ReadBytes(dir.Path() + "\\a\\b\\c\\f.txt"), "x");

  // Beyond the classic limit of 260 characters.
  std::string longer = dir.Path();
  while (longer.size() < 300) longer += "\\" + std::string(40, 'd');
  // The loop adds 41 characters a round: a folder of 60 characters ends at 306 after six. Each
  // single name has 40, well below the limit for one component, so only the total length is
  // tested.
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
  // The second name needs its explicit length of 11: built from the bare literal, the string would
  // end at the null and become the valid name "cut".
  const std::string broken[] = {
      dir.File("latin1 \xFC.txt"),                // Windows-1252, not UTF-8
      dir.File(std::string("cut\0off.txt", 11)),  // would name another file
      std::string(),
  };
  for (const std::string& path : broken) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(platform::ReplaceFileWhole(path, "x"));
    EXPECT_FALSE(platform::CreateFolder(path));
    // Filled beforehand to show that a failed read empties the result, so a caller cannot mistake
    // old content for the file's.
    std::string read = "untouched";
    EXPECT_FALSE(platform::ReadWholeFile(path, read));
    EXPECT_EQ(read, "");
  }
  // Refused means nothing was created either, not even a file named "cut".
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
  // mtime_ns counts from 1970, as system_clock does, while Windows file times count from 1601. A
  // missing shift would be off by centuries; the minute allowed here only covers a slow run or
  // coarse file times.
  EXPECT_LT(std::llabs(now_ns - stamp->mtime_ns), 60'000'000'000LL);
  EXPECT_FALSE(platform::StampOf(dir.Path()));  // a folder is no file
  EXPECT_FALSE(platform::FileExists(dir.Path()));
}

// The first attempts meet the open handle, so ReplaceFileWhole has to keep trying past the 400 ms
// after which the other thread closes it.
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
  // Joined before any check, because the thread uses `reader` by reference.
  release.join();
  EXPECT_TRUE(replaced);
  EXPECT_EQ(ReadBytes(file), "new");
  // The listing shows that the temporary file is gone as well.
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
  // Waiting must have an end: a reader that stays makes the call fail instead of hanging the
  // agent.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  reader.Close();
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"held.txt"});

  // Many files at once: the held one fails alone.
  Reader again(file);
  // One result per file in the order given. The failure of the second neither stops nor undoes the
  // first.
  const auto done = platform::ReplaceFilesWhole({{dir.File("a.txt"), "A"}, {file, "new"}});
  EXPECT_EQ(done, (std::vector<bool>{true, false}));
  again.Close();
  EXPECT_EQ(ReadBytes(dir.File("a.txt")), "A");
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.txt", "held.txt"}));
}

// What the download side tells the user about a file that did not go in,
// and what it checks before it asks for more.
TEST(FilesWindows, AFailedWriteSaysWhyAndFreeSpaceIsToldForMissingFoldersToo) {
  TempFolder dir;
  const std::string file = dir.File("held.txt");
  ASSERT_TRUE(WriteBytes(file, "old"));
  {
    Reader reader(file);
    ASSERT_TRUE(reader.Open());
    EXPECT_FALSE(platform::ReplaceFileWhole(file, "new"));
    EXPECT_EQ(platform::LastWriteFailure(), platform::WriteFailure::kHeldOpen);
  }
  EXPECT_FALSE(platform::ReplaceFileWhole(dir.File("fehlt\\a.txt"), "x"));
  EXPECT_EQ(platform::LastWriteFailure(), platform::WriteFailure::kFolderMissing);
  EXPECT_TRUE(platform::ReplaceFileWhole(file, "new"));
  EXPECT_EQ(platform::LastWriteFailure(), platform::WriteFailure::kNone);

  EXPECT_TRUE(platform::FolderExists(dir.Path()));
  EXPECT_FALSE(platform::FolderExists(file));
  EXPECT_FALSE(platform::FolderExists(dir.File("fehlt")));
  const std::optional<std::uint64_t> here = platform::FreeSpace(dir.Path() + "\\");
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0u);
  EXPECT_TRUE(platform::FreeSpace(dir.File("fehlt\\unter\\ordner\\")))
      << "a folder not made yet is on the disk of the folder above it";
}

// A folder in the way will not go away by waiting, so the failure has to come at once, unlike the
// one caused by an open reader.
TEST(FilesWindows, AFolderOfTheTargetsNameIsNotWaitedFor) {
  TempFolder dir;
  ASSERT_TRUE(platform::CreateFolder(dir.File("taken")));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::ReplaceFileWhole(dir.File("taken"), "x"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"taken"});
}

TEST(FilesWindows, LongRelativePathsAndDotDotMeanWhatTheySayInShortOnes) {
  TempFolder dir;
  std::string longer = dir.Path();
  while (longer.size() < 300) longer += "\\" + std::string(40, 'e');
  ASSERT_TRUE(platform::CreateFolders(longer));

  // ".." through a folder that does not exist, as the system reads it.
  const std::string through = longer + "\\nirgends\\..\\.\\up.txt";
  // Windows does not resolve "." and ".." behind the long-path prefix, so they must be worked out
  // before it is added. Here the path comes down to up.txt directly in `longer`.
  ASSERT_TRUE(platform::ReplaceFileWhole(through, "dot dot"));
  EXPECT_EQ(ReadBytes(longer + "\\up.txt"), "dot dot");
  EXPECT_TRUE(platform::FileExists(through));
  EXPECT_EQ(platform::ListFolder(longer + "\\nirgends\\.."), std::vector<std::string>{"up.txt"});

  // Relative to the current folder, beyond the classic limit once made full.
  wchar_t saved[MAX_PATH * 4] = {};
  GetCurrentDirectoryW(MAX_PATH * 4, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir.Path()).c_str()));
  // The extra 1 skips the backslash after the folder, which would otherwise make the path start at
  // the drive's root.
  const std::string relative = longer.substr(dir.Path().size() + 1) + "\\rel.txt";
  const bool written = platform::ReplaceFileWhole(relative, "relative");
  std::string read;
  // Leaves the current folder with ".." and comes back in by its last name, so this reaches the
  // same file as `relative`.
  const bool read_back = platform::ReadWholeFile(
      "..\\" + dir.Path().substr(dir.Path().rfind('\\') + 1) + "\\" + relative, read);
  // The current folder belongs to the whole process. It is put back before the results are checked
  // and before TempFolder is cleaned up.
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(written);
  EXPECT_TRUE(read_back);
  EXPECT_EQ(read, "relative");
  EXPECT_EQ(ReadBytes(longer + "\\rel.txt"), "relative");
}

TEST(FilesWindows, TheShellGetsTheFullPathWithoutTheLongPathPrefix) {
  TempFolder dir;
  std::string longer = dir.Path();
  while (longer.size() < 300) longer += "\\" + std::string(40, 's');
  // "/x/../" cancels out to one closing backslash, though no folder x exists.
  const auto shown = platform::win32::ShellPath(longer + "/x/../");
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, Wide(longer + "\\"));
  const auto opened = platform::win32::WidePath(longer);
  ASSERT_TRUE(opened);
  // Found at position 0, so the path starts with the prefix.
  EXPECT_EQ(opened->rfind(L"\\\\?\\", 0), 0u) << "the file functions do get it";
  // A prefix already present in the input is taken off again for the shell.
  EXPECT_EQ(*platform::win32::ShellPath("\\\\?\\" + longer), Wide(longer));
}

// Covers a new file made by ReplaceFileWhole and an existing one replaced by ReplaceFilesWhole.
// Attributes of a temporary file must not come along when it takes the final name.
TEST(FilesWindows, ReplacedFilesAreNeitherHiddenNorTemporary) {
  TempFolder dir;
  ASSERT_TRUE(platform::ReplaceFileWhole(dir.File("a.txt"), "A"));
  ASSERT_TRUE(WriteBytes(dir.File("b.txt"), "old"));
  ASSERT_EQ(platform::ReplaceFilesWhole({{dir.File("b.txt"), "B"}}), std::vector<bool>{true});
  for (const char* name : {"a.txt", "b.txt"}) {
    const DWORD attributes = GetFileAttributesW(Wide(dir.File(name)).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY), 0u) << name;
  }
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(FilesWindows, TheSweepTakesOnlyOldTemporaryFiles) {
  TempFolder dir;
  // Name and age must both fit. With the limit of 60 seconds, the prefixed file of 120 goes and
  // the one of 10 stays; the others stay at any age, even the one that starts with a dot.
  const struct {
    const char* name;
    int age_seconds;
    bool goes;
  } cases[] = {
      {".kovalo-tmp-OldOne12", 120, true},
      {".kovalo-tmp-Young123", 10, false},
      {".buchung_01.txt.bak", 3600, false},
      {"buchung_01.txt", 3600, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytes(dir.File(c.name), "x"));
    // Hidden as the agent's own are.
    SetFileAttributesW(Wide(dir.File(c.name)).c_str(), FILE_ATTRIBUTE_HIDDEN);
    HANDLE file = CreateFileW(Wide(dir.File(c.name)).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER when{{now.dwLowDateTime, now.dwHighDateTime}};
    // File times count units of 100 ns, ten million to the second, so 120 seconds are
    // 1,200,000,000 units. The subtraction runs on the joined 64 bits, so a borrow reaches the
    // high half.
    when.QuadPart -= static_cast<ULONGLONG>(c.age_seconds) * 10'000'000ULL;
    const FILETIME written{when.LowPart, when.HighPart};
    // Only the write time is set; the null pointers leave creation and access time alone.
    SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
  }
  EXPECT_EQ(platform::SweepTemporaryFiles(dir.Path(), std::chrono::seconds(60)), 1);
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileAttributesW(Wide(dir.File(c.name)).c_str()) != INVALID_FILE_ATTRIBUTES,
              !c.goes)
        << c.name;
  }
}

}  // namespace
