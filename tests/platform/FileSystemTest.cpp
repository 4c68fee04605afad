#include "platform/FileSystem.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "platform/LocalFile.h"

namespace kaminex {
namespace {

// "ソフト表示" in Shift_JIS: ソ (83 5C) and 表 (95 5C) end in the byte of "\", which a
// byte-wise path routine would take for a separator.
const std::string kSjisName = "\x83\x5C\x83\x74\x83\x67\x95\x5C\x8E\xA6";
const std::string kUtf8Name = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\xE8\xA1\xA8\xE7\xA4\xBA";

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Paths below the test folder: the system form and the program's Shift_JIS form (the folder
  // itself is ASCII, so both share it).
  std::string Sys(const std::string& utf8) const { return dir_ + "/" + utf8; }
  std::string Sjis(const std::string& sjis) const { return dir_ + "/" + sjis; }

  void WriteSys(const std::string& utf8, const std::string& content) const {
    std::ofstream(Sys(utf8), std::ios::binary) << content;
  }
  std::set<std::string> NamesOnDisk() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.insert(e.path().filename().string());
    return names;
  }

  std::string dir_;
};

TEST_F(FileSystemTest, ShiftJisNamesBecomeUtf8NamesOnDiskAndListBackUnchanged) {
  ASSERT_TRUE(ForceDirectories(Sjis(kSjisName + "/" + kSjisName)));
  int err = 0;
  auto file = TLocalFile::Create(Sjis(kSjisName + "/" + kSjisName + ".txt"), 0x40, err);
  ASSERT_TRUE(file) << err;
  ASSERT_EQ(file->Write("abc", 3), 3);
  file.reset();

  EXPECT_EQ(NamesOnDisk(), std::set<std::string>{kUtf8Name});
  std::set<std::string> inner;
  for (const auto& e : std::filesystem::directory_iterator(Sys(kUtf8Name)))
    inner.insert(e.path().filename().string());
  EXPECT_EQ(inner, (std::set<std::string>{kUtf8Name, kUtf8Name + ".txt"}));

  const TLocalDirListing listing = ListDirectory(Sjis(kSjisName));
  ASSERT_EQ(listing.error, 0);
  EXPECT_TRUE(listing.unconvertible.empty());
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].name, kSjisName);
  EXPECT_TRUE(listing.entries[0].isDirectory);
  EXPECT_EQ(listing.entries[1].name, kSjisName + ".txt");
  EXPECT_EQ(listing.entries[1].size, 3);
  EXPECT_TRUE(FileExists(Sjis(kSjisName + "/" + kSjisName + ".txt")));
  EXPECT_TRUE(DirectoryExists(Sjis(kSjisName + "/" + kSjisName)));
}

TEST_F(FileSystemTest, NamesWithoutAShiftJisFormAreReportedNotListedAndLeftAlone) {
  const std::vector<std::string> foreign = {
      "\xF0\x9F\x98\x80.txt",  // emoji: no CP932 form at all
      "\xE3\x80\x9C.txt",      // U+301C wave dash: converts to 81 60, which comes back as U+FF5E
      "\xFF\xFE.bin",          // not UTF-8
  };
  for (const auto& name : foreign)
    WriteSys(name, "keep");
  WriteSys("plain.txt", "x");

  const TLocalDirListing listing = ListDirectory(dir_);
  ASSERT_EQ(listing.error, 0);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "plain.txt");
  std::vector<std::string> expected = foreign;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listing.unconvertible, expected);
  for (const auto& name : foreign)
    EXPECT_TRUE(std::filesystem::exists(Sys(name)));
}

// A path that is no valid Shift_JIS (or would be cut short at a NUL byte) must not reach the
// system at all: nothing is created, deleted, renamed or overwritten.
TEST_F(FileSystemTest, InvalidShiftJisPathsFailWithoutTouchingAnything) {
  WriteSys("victim", "data");
  const struct {
    std::string path;
    int err;
  } cases[] = {
      {Sjis("victim\x81"), EILSEQ},                 // lead byte at the end
      {Sjis("\x85\x40"), EILSEQ},                   // unassigned double-byte code
      {Sjis("\xA0x"), EILSEQ},                      // byte with no meaning in CP932
      {Sjis("\x81\x20"), EILSEQ},                   // lead byte followed by a blank
      {Sjis(std::string("victim\0x", 8)), EINVAL},  // the system would see "victim"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_FALSE(FileExists(c.path));
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(FileSizeOf(c.path), -1);
    EXPECT_FALSE(GetFileModTime(c.path));
    EXPECT_FALSE(SetFileModTime(c.path, 0));
    EXPECT_EQ(ListDirectory(c.path).error, c.err);
    errno = 0;
    EXPECT_FALSE(CreateDirectory(c.path));
    EXPECT_EQ(errno, c.err);
    EXPECT_FALSE(ForceDirectories(c.path + "/sub"));
    EXPECT_FALSE(DeleteFile(c.path));
    EXPECT_EQ(errno, c.err);
    EXPECT_FALSE(RemoveDirectory(c.path));
    EXPECT_FALSE(RenameFile(Sjis("victim"), c.path));
    EXPECT_FALSE(RenameFile(c.path, Sjis("victim")));
    int err = 0;
    EXPECT_FALSE(TLocalFile::Create(c.path, 0x40, err));
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(TLocalFile::Open(c.path, TFileAccess::ReadWrite, 0x40, err));
    EXPECT_EQ(err, c.err);
  }
  EXPECT_EQ(NamesOnDisk(), std::set<std::string>{"victim"});
  std::ifstream in(Sys("victim"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "data");
}

TEST_F(FileSystemTest, ModificationTimeRoundTripsAndLeavesAccessTime) {
  WriteSys("f", "x");
  ASSERT_TRUE(CreateDirectory(Sjis("d")));
  struct timespec atimeOnly[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Sys("f").c_str(), atimeOnly, 0), 0);

  TDateTime when = 0;
  ASSERT_TRUE(TryEncodeDateTime(2001, 2, 3, 4, 5, 6, when));
  for (const std::string name : {"f", "d"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SetFileModTime(Sjis(name), when));
    const auto back = GetFileModTime(Sjis(name));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(*back, when);
    struct stat st;
    ASSERT_EQ(::stat(Sys(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, DateTimeToTimeT(when));
  }
  struct stat st;
  ASSERT_EQ(::stat(Sys("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  EXPECT_FALSE(SetFileModTime(Sjis("missing"), when));
  EXPECT_FALSE(GetFileModTime(Sjis("missing")));
}

TEST_F(FileSystemTest, ForceDirectoriesCreatesEveryLevelAndStopsAtAFile) {
  EXPECT_TRUE(ForceDirectories(Sjis("a/b/c/d/")));
  EXPECT_TRUE(DirectoryExists(Sjis("a/b/c/d")));
  EXPECT_TRUE(ForceDirectories(Sjis("a/b")));  // existing levels are fine

  WriteSys("a/file", "x");
  errno = 0;
  EXPECT_FALSE(ForceDirectories(Sjis("a/file/x/y")));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(ForceDirectories(Sjis("a/file")));
  EXPECT_TRUE(FileExists(Sjis("a/file")));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileSystemTest, RenameNeverReplacesAnExistingTarget) {
  WriteSys("a", "first");
  WriteSys("b", "second");
  errno = 0;
  EXPECT_FALSE(RenameFile(Sjis("a"), Sjis("b")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(FileSizeOf(Sjis("a")), 5);
  EXPECT_EQ(FileSizeOf(Sjis("b")), 6);

  EXPECT_TRUE(RenameFile(Sjis("a"), Sjis("a")));
  EXPECT_TRUE(RenameFile(Sjis("a"), Sjis(kSjisName)));
  EXPECT_FALSE(FileExists(Sjis("a")));
  EXPECT_TRUE(std::filesystem::exists(Sys(kUtf8Name)));
}

TEST_F(FileSystemTest, RemovalFunctionsKeepToTheirKind) {
  WriteSys("f", "x");
  ASSERT_TRUE(CreateDirectory(Sjis("d")));
  WriteSys("d/inner", "x");
  EXPECT_FALSE(CreateDirectory(Sjis("d")));
  EXPECT_FALSE(DeleteFile(Sjis("d")));
  EXPECT_FALSE(RemoveDirectory(Sjis("f")));
  EXPECT_FALSE(RemoveDirectory(Sjis("d")));  // not empty
  EXPECT_TRUE(DeleteFile(Sjis("d/inner")));
  EXPECT_TRUE(RemoveDirectory(Sjis("d")));
  EXPECT_TRUE(DeleteFile(Sjis("f")));
  EXPECT_TRUE(NamesOnDisk().empty());
}

TEST_F(FileSystemTest, ListingDescribesLinksSizesAndKinds) {
  WriteSys("b-file", "12345");
  ASSERT_TRUE(CreateDirectory(Sjis("a-dir")));
  ASSERT_EQ(::symlink("a-dir", Sys("c-link-to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("b-file", Sys("d-link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", Sys("e-dangling").c_str()), 0);
  // A sparse file past 4 GiB keeps its full size.
  ASSERT_EQ(::truncate(Sys("b-file").c_str(), 5LL << 30), 0);

  const TLocalDirListing listing = ListDirectory(dir_);
  ASSERT_EQ(listing.entries.size(), 5u);
  const struct {
    const char* name;
    bool dir, link;
    std::int64_t size;
  } expected[] = {
      {"a-dir", true, false, 0},        {"b-file", false, false, 5LL << 30},
      {"c-link-to-dir", true, true, 0}, {"d-link-to-file", false, true, 5LL << 30},
      {"e-dangling", false, true, 0},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(listing.entries[i].name, expected[i].name);
    EXPECT_EQ(listing.entries[i].isDirectory, expected[i].dir);
    EXPECT_EQ(listing.entries[i].isSymlink, expected[i].link);
    EXPECT_EQ(listing.entries[i].size, expected[i].size);
  }
  EXPECT_EQ(FileSizeOf(Sjis("b-file")), 5LL << 30);
  EXPECT_EQ(FileSizeOf(Sjis("a-dir")), -1);
  EXPECT_EQ(FileSizeOf(Sjis("missing")), -1);
  EXPECT_TRUE(FileExists(Sjis("d-link-to-file")));
  EXPECT_FALSE(FileExists(Sjis("c-link-to-dir")));
  EXPECT_FALSE(FileExists(Sjis("e-dangling")));
  EXPECT_EQ(ListDirectory(Sjis("missing")).error, ENOENT);
}

}  // namespace
}  // namespace kaminex
