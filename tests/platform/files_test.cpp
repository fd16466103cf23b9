/*
 * Checks the file functions against real files in a fresh temporary folder per test. The helpers
 * at the top prepare and inspect files through the standard library and stat, so the platform
 * functions are not merely compared with themselves. The central rule is that a replaced file
 * holds either its old content or the whole new content, whether the write fails, hits a size
 * limit or is killed halfway. Temporary files that a killed write leaves are recognized by name
 * and removed by a later sweep once they are old enough.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/platform/local_fixtures.h"

namespace fs = std::filesystem;
using platform::FileAccess;
using platform_test::TempDir;

namespace {

// A file that cannot be opened gives an empty string, so a test that expects content still fails.
std::string RawRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The stream is a temporary and closes at the end of the statement, so the content is in the file
// before the next call looks at it.
void RawWrite(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Keeps the expectations independent of the order in which ListFolder returns its names.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type bits and keeps the permissions. If stat fails, the zeroed struct
  // gives mode 0, which no test expects.
  return st.st_mode & 07777;
}

std::string BinaryText(std::size_t size) {
  std::string text(size, '\0');
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 gen(42);
  for (auto& c : text) c = static_cast<char>(gen());
  return text;
}

TEST(Files, ExistenceSizeAndEraseOfRegularFiles) {
  TempDir dir;
  RawWrite(dir / "a.txt", "12345");
  fs::create_directory(dir / "sub");

  EXPECT_TRUE(platform::FileExists(dir / "a.txt"));
  EXPECT_FALSE(platform::FileExists(dir / "sub")) << "a folder is not a file";
  EXPECT_FALSE(platform::FileExists(dir / "missing"));
  EXPECT_EQ(platform::FileSize(dir / "a.txt"), 5u);
  EXPECT_EQ(platform::FileSize(dir / "missing"), std::nullopt);

  EXPECT_TRUE(platform::EraseFile(dir / "a.txt"));
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_FALSE(platform::EraseFile(dir / "a.txt"));
}

TEST(Files, StampChangesWhenTheContentIsRewritten) {
  TempDir dir;
  RawWrite(dir / "f", "one");
  auto before = platform::StampOf(dir / "f");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size, 3u);
  EXPECT_EQ(platform::StampOf(dir / "f"), before);

  // Both contents have three bytes, so only the modification time can tell them apart. It is moved
  // five seconds on, with the nanoseconds dropped, because two quick writes could otherwise carry
  // the same time: 100.7 s becomes 105 s. UTIME_OMIT leaves the access time alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {before->mtime_ns / 1'000'000'000 + 5, 0}};
  RawWrite(dir / "f", "two");  // same size
  ::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0);
  auto after = platform::StampOf(dir / "f");
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_EQ(platform::StampOf(dir / "missing"), std::nullopt);
}

// The result tells whether the folder is there afterwards, not whether this call made it. A caller
// that needs a deeper path must create it level by level.
TEST(Files, CreateFolderIsTrueWhenTheFolderExistsAfterwards) {
  TempDir dir;
  EXPECT_TRUE(platform::CreateFolder(dir / "new"));
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  EXPECT_TRUE(platform::CreateFolder(dir / "new")) << "existing folder";
  EXPECT_FALSE(platform::CreateFolder(dir / "missing/child")) << "creates one level only";
  RawWrite(dir / "file", "x");
  EXPECT_FALSE(platform::CreateFolder(dir / "file")) << "a file of that name is in the way";
}

TEST(Files, ListFolderGivesNamesWithoutDotEntries) {
  TempDir dir;
  RawWrite(dir / "b.txt", "");
  RawWrite(dir / ".hidden", "");
  fs::create_directory(dir / "sub");
  EXPECT_EQ(Sorted(platform::ListFolder(dir.path())),
            (std::vector<std::string>{".hidden", "b.txt", "sub"}));
  EXPECT_TRUE(platform::ListFolder(dir / "missing").empty());
  EXPECT_TRUE(platform::ListFolder(dir / "b.txt").empty());
}

TEST(Files, ReadWholeFileIsByteExact) {
  TempDir dir;
  // Seven bytes over 3 MiB, so a reader that works in blocks of a round size ends with a short
  // one.
  const std::string content = BinaryText(3 * 1024 * 1024 + 7);
  RawWrite(dir / "bin", content);
  // The old text shows that the result is replaced, not appended to.
  std::string out = "stale";
  ASSERT_TRUE(platform::ReadWholeFile(dir / "bin", out));
  EXPECT_TRUE(out == content) << "sizes " << out.size() << " and " << content.size();

  RawWrite(dir / "empty", "");
  out = "stale";
  EXPECT_TRUE(platform::ReadWholeFile(dir / "empty", out));
  EXPECT_EQ(out, "");
}

// A caller's old text must not survive a failed read, or it could pass for the file's content. A
// folder counts as a failure like a missing file.
TEST(Files, ReadWholeFileFailsWithEmptyResult) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  for (const std::string& path : {dir / "missing", dir / "sub"}) {
    std::string out = "stale";
    EXPECT_FALSE(platform::ReadWholeFile(path, out)) << path;
    EXPECT_EQ(out, "") << path;
  }
}

TEST(Files, ReadWholeFileReadsFilesWithoutASize) {
  // /proc files report size 0 but have content: the size is only a hint.
  std::string out;
  ASSERT_TRUE(platform::ReadWholeFile("/proc/self/status", out));
  EXPECT_NE(out.find("Pid:"), std::string::npos);
}

TEST(ReplaceFileWhole, WritesNewAndReplacesExistingContent) {
  TempDir dir;
  const std::string big = BinaryText(1 << 20);
  ASSERT_TRUE(platform::ReplaceFileWhole(dir / "f", big));
  EXPECT_TRUE(RawRead(dir / "f") == big);
  ASSERT_TRUE(platform::ReplaceFileWhole(dir / "f", "short"));
  EXPECT_EQ(RawRead(dir / "f"), "short");
  ASSERT_TRUE(platform::ReplaceFileWhole(dir / "f", ""));
  EXPECT_EQ(fs::file_size(dir / "f"), 0u);
  EXPECT_EQ(Sorted(platform::ListFolder(dir.path())), std::vector<std::string>{"f"})
      << "no temporary file stays behind";
}

TEST(ReplaceFileWhole, ModeFollowsAccessAndUmask) {
  TempDir dir;
  // With umask 027 a shared file gets 0666 without those bits, which is 0640, while a private one
  // has 0600. The mask belongs to the whole process, so it is put back before the ASSERT, which
  // may leave the test early.
  mode_t old_mask = ::umask(027);
  bool shared = platform::ReplaceFileWhole(dir / "shared", "x", FileAccess::Shared);
  bool priv = platform::ReplaceFileWhole(dir / "private", "x", FileAccess::Private);
  ::umask(old_mask);
  ASSERT_TRUE(shared && priv);
  EXPECT_EQ(ModeOf(dir / "shared"), 0640u);
  EXPECT_EQ(ModeOf(dir / "private"), 0600u);

  // A file that was shared before becomes private when rewritten so.
  ::chmod((dir / "shared").c_str(), 0666);
  ASSERT_TRUE(platform::ReplaceFileWhole(dir / "shared", "key", FileAccess::Private));
  EXPECT_EQ(ModeOf(dir / "shared"), 0600u);
}

TEST(ReplaceFileWhole, RelativePathsAndTheCurrentFolder) {
  TempDir dir;
  // The current folder is shared by the whole process as well, so it is restored before anything
  // can end the test.
  auto cwd = fs::current_path();
  fs::current_path(dir.path());
  bool ok = platform::ReplaceFileWhole("plain.txt", "here");
  fs::current_path(cwd);
  ASSERT_TRUE(ok);
  EXPECT_EQ(RawRead(dir / "plain.txt"), "here");
}

// Each row fails for a different reason, yet none may touch what was there before. The final
// listing shows that even the attempt blocked by the folder "busy" cleaned up after itself.
TEST(ReplaceFileWhole, FailureLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  fs::create_directory(dir / "busy");
  RawWrite(dir / "busy/inside", "kept");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"folder missing", dir / "missing/f"},
      {"a non-empty folder is in the way", dir / "busy"},
      {"no file name", dir.path() + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(platform::ReplaceFileWhole(c.path, "new"));
  }
  EXPECT_EQ(RawRead(dir / "busy/inside"), "kept");
  EXPECT_EQ(Sorted(platform::ListFolder(dir.path())), std::vector<std::string>{"busy"});
}

TEST(ReplaceFileWhole, ManyFilesAtOnceEachWholeAndFailuresAlone) {
  TempDir dir;
  fs::create_directory(dir / "busy");
  RawWrite(dir / "busy/inside", "kept");
  RawWrite(dir / "old", "alt");
  // Results come back in the order of the input. Failures stand second and fourth, so the third
  // entry shows that an earlier failure does not stop the rest.
  const std::vector<bool> done = platform::ReplaceFilesWhole(
      {{dir / "a", "A"}, {dir / "busy", "lost"}, {dir / "old", "neu"}, {dir / "missing/x", "x"}});
  EXPECT_EQ(done, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(RawRead(dir / "a"), "A");
  EXPECT_EQ(RawRead(dir / "old"), "neu");
  EXPECT_EQ(RawRead(dir / "busy/inside"), "kept");
  EXPECT_EQ(Sorted(platform::ListFolder(dir.path())),
            (std::vector<std::string>{"a", "busy", "old"}))
      << "no temporary file is left behind";
}

TEST(ReplaceFileWhole, FailedWriteLeavesTheOldContent) {
  TempDir dir;
  RawWrite(dir / "f", "old content");
  // A file size limit makes the write itself fail, even for root; in a
  // child so that the limit does not stay with the test.
  pid_t pid = ::fork();
  if (pid == 0) {
    // Going over the limit raises SIGXFSZ, which would end the child by default. Ignored, it lets
    // the write return an error instead, and that error is what the test is about.
    std::signal(SIGXFSZ, SIG_IGN);
    // The 100000 bytes cannot fit into 4096, so the replacement has to fail, and the child then
    // exits with 0. It leaves through _exit so that it neither runs the remaining tests nor
    // deletes the parent's temporary folder.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(platform::ReplaceFileWhole(dir / "f", std::string(100000, 'n')) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WEXITSTATUS only means something after a normal exit, so a child ended by a signal must stop
  // the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "ReplaceFileWhole reported success";
  EXPECT_EQ(RawRead(dir / "f"), "old content");
  EXPECT_EQ(Sorted(platform::ListFolder(dir.path())), std::vector<std::string>{"f"});
}

TEST(Files, PathsWithAZeroByteAreRejectedNotCut) {
  TempDir dir;
  RawWrite(dir / "a", "precious");
  // Six bytes with a zero after the "a". Handed to the system as a C string, the path would end
  // there and name the existing file "a", which would then be overwritten or erased.
  const std::string evil = dir / std::string("a\0.tmp", 6);
  std::string out;
  EXPECT_FALSE(platform::ReplaceFileWhole(evil, "overwritten"));
  EXPECT_FALSE(platform::EraseFile(evil));
  EXPECT_FALSE(platform::FileExists(evil));
  EXPECT_FALSE(platform::ReadWholeFile(evil, out));
  EXPECT_FALSE(platform::CreateFolder(dir / std::string("n\0x", 3)));
  EXPECT_EQ(RawRead(dir / "a"), "precious");
  EXPECT_FALSE(fs::exists(dir / "n"));
}

TEST(Files, LocalNamesInAnyScriptReachTheSameFolders) {
  // Polish, Cyrillic and Chinese letters, and a byte that is no UTF-8 at all:
  // the system's names pass through unchanged, both ways.
  TempDir dir;
  for (const std::string name :
       {"\xC5\x82ukasz", "\xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9",
        "\xE6\x9D\x8E\xE9\x9B\xB7", "j\xFCrgen"}) {
    SCOPED_TRACE(name);
    const std::string folder = dir / name;
    ASSERT_TRUE(platform::CreateFolder(folder));
    EXPECT_TRUE(fs::is_directory(fs::path(folder)));
    // The same bytes serve as folder name and as file name, so both positions in a path are
    // covered.
    const std::string file = folder + "/" + name + ".txt";
    ASSERT_TRUE(platform::ReplaceFileWhole(file, "hallo"));
    EXPECT_EQ(RawRead(file), "hallo");
    EXPECT_EQ(platform::ListFolder(folder), std::vector<std::string>{name + ".txt"});
    EXPECT_TRUE(platform::FileExists(file));
    std::string out;
    EXPECT_TRUE(platform::ReadWholeFile(file, out));
    EXPECT_EQ(out, "hallo");
    EXPECT_TRUE(platform::EraseFile(file));
  }
}

// Sets a file's modification time `seconds` into the past.
void Age(const std::string& path, int seconds) {
  // A negative value puts the time into the future: -3600 means one hour ahead.
  struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The pattern is ".kovalo-tmp-" followed by exactly eight letters or digits, with case respected
// in the prefix. The last row has the right length, 12 + 8 = 20, and fails only for its zero byte;
// its literal is split because "\0" followed by 2 and 3 would be read as one octal escape.
TEST(TemporaryFiles, NamesFollowOnePatternOfTheAgentsOwn) {
  struct Case {
    std::string name;
    bool temporary;
  };
  const Case cases[] = {
      {".kovalo-tmp-AbCd1234", true},
      {".kovalo-tmp-00000000", true},
      {".kovalo-tmp-AbCd123", false},    // too short
      {".kovalo-tmp-AbCd12345", false},  // too long
      {".kovalo-tmp-AbCd-234", false},
      {".kovalo-tmp-AbCd1234.txt", false},
      {"kovalo-tmp-AbCd1234", false},
      {".KOVALO-TMP-AbCd1234", false},
      {".buchung_01.txt.bak", false},
      {".buchung_01.txt.ShXlHyy7", false},  // what earlier versions left
      {std::string(".kovalo-tmp-AbC\0"
                   "2345",
                   20),
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::IsTemporaryFileName(c.name), c.temporary) << c.name;
}

TEST(TemporaryFiles, AKilledWriteLeavesATemporaryFileOfThePatternAndTheTargetWhole) {
  TempDir dir;
  const std::string target = dir / "buchung_01.txt";
  RawWrite(target, "old booking");
  // 64 MiB keeps each write going long enough for the parent to see the temporary file and kill
  // the child in the middle.
  const std::string big(64 << 20, 'n');
  std::vector<std::string> leftovers;
  // The kill lands anywhere in the write; the few that land after the move
  // leave nothing and are tried again.
  for (int attempt = 0; attempt < 20 && leftovers.empty(); ++attempt) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The child never leaves this loop by itself, so it cannot fall through into the rest of the
      // test.
      for (;;) platform::ReplaceFileWhole(target, big);
    }
    // The limit keeps the test from hanging if the child never creates a file.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < give_up) {
      for (const std::string& name : platform::ListFolder(dir.path()))
        seen = seen || name != "buchung_01.txt";
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(seen) << "the child never began to write";
    // The child has been reaped by now, so the folder can no longer change while it is listed.
    for (const std::string& name : platform::ListFolder(dir.path()))
      if (name != "buchung_01.txt") leftovers.push_back(name);
  }
  ASSERT_EQ(leftovers.size(), 1u);
  EXPECT_TRUE(platform::IsTemporaryFileName(leftovers[0])) << leftovers[0];
  // Earlier rounds of the child's loop may have finished, so the complete new content is as valid
  // as the old one.
  const std::string content = RawRead(target);
  EXPECT_TRUE(content == "old booking" || content == big) << "the target is never a part";

  // The next start's sweep takes it once it is old enough.
  EXPECT_EQ(platform::SweepTemporaryFiles(dir.path(), std::chrono::seconds(60)), 0);
  // One second past the limit of 60. Just before, the same file was too young and the sweep
  // counted 0.
  Age(dir / leftovers[0], 61);
  EXPECT_EQ(platform::SweepTemporaryFiles(dir.path(), std::chrono::seconds(60)), 1);
  EXPECT_EQ(platform::ListFolder(dir.path()), std::vector<std::string>{"buchung_01.txt"});
}

// A file goes only if both its name and its age fit. Two rows do, aged 120 and 61 seconds; the
// others are too young, dated in the future or named differently, however old they are.
TEST(TemporaryFiles, TheSweepTakesOnlyOldFilesOfThePattern) {
  TempDir dir;
  struct Case {
    std::string name;
    int age_seconds;
    bool goes;
  };
  const Case cases[] = {
      {".kovalo-tmp-OldOne12", 120, true},    {".kovalo-tmp-Minute61", 61, true},
      {".kovalo-tmp-Young123", 30, false},    {".kovalo-tmp-Future12", -3600, false},
      {".buchung_01.txt.bak", 3600, false},   {".buchung_01.txt.ShXlHyy7", 3600, false},
      {".kovalo-tmp-notes.txt", 3600, false}, {"buchung_01.txt", 3600, false},
  };
  for (const Case& c : cases) {
    RawWrite(dir / c.name, "x");
    Age(dir / c.name, c.age_seconds);
  }
  // The name fits the pattern and the age is well past the limit, so only its being a folder keeps
  // it.
  fs::create_directory(dir / ".kovalo-tmp-Folder12");  // no file: not ours
  Age(dir / ".kovalo-tmp-Folder12", 3600);

  // The trailing slash shows that the folder may be given either way.
  EXPECT_EQ(platform::SweepTemporaryFiles(dir.path() + "/", std::chrono::seconds(60)), 2);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.goes) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".kovalo-tmp-Folder12"));
  // A folder that is not there is no error.
  EXPECT_EQ(platform::SweepTemporaryFiles(dir / "missing", std::chrono::seconds(60)), 0);
  EXPECT_EQ(platform::SweepTemporaryFiles("", std::chrono::seconds(60)), 0);
}

}  // namespace
