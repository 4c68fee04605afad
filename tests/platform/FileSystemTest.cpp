/*
 * Tests the free file-system functions and TLocalFile::Create against real files in a temporary
 * directory made fresh for each test. The fixture builds full paths with Sys, writes raw content
 * with WriteSys and reads the directory back through std::filesystem with NamesOnDisk. That way
 * each check compares the functions under test with what the system itself reports. Names are
 * passed and compared as plain byte strings. TearDown removes the whole tree, so no test cleans up
 * after itself.
 */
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

// Names as users have them: typed variants (U+301C, U+2212), characters outside Shift_JIS,
// and a legacy name in Shift_JIS bytes ("ソフト表示": ソ and 表 end in the byte of "\").
const std::vector<std::string> kLocalNames = {
    "東京〜大阪.txt",
    "a−b.txt",
    "café.txt",
    "표.txt",
    "😀.bin",
    "ソ表能.txt",
    "\x83\x5C\x83\x74\x83\x67\x95\x5C\x8E\xA6",
};

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X's in place and creates a directory with a unique name, so
    // the string must be a writable copy, hence data() on a non-const string.
    std::string pattern = (std::filesystem::temp_directory_path() / "kx-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes the directory with everything a test left in it, symbolic links included,
  // removing links rather than following them.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Sys(const std::string& name) const { return dir_ + "/" + name; }

  void WriteSys(const std::string& utf8, const std::string& content) const {
    std::ofstream(Sys(utf8), std::ios::binary) << content;
  }
  // Only the top level of dir_ is read, and the set sorts the names, so comparisons ignore the
  // order the system returns them in.
  std::set<std::string> NamesOnDisk() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.insert(e.path().filename().string());
    return names;
  }

  std::string dir_;
};

// Every name reaches the disk as the very bytes given, lists back the same and works with
// every call: no conversion stands between the program and the file system.
TEST_F(FileSystemTest, NamesAreTheFileSystemsBytesBothWays) {
  std::set<std::string> expected;
  for (const auto& name : kLocalNames) {
    SCOPED_TRACE(name);
    // Both levels, name + ".d" and the name inside it, are made in one call before any file of
    // that name exists.
    ASSERT_TRUE(ForceDirectories(Sys(name + ".d/" + name)));
    int err = 0;
    auto file = TLocalFile::Create(Sys(name), 0x40, err);
    ASSERT_TRUE(file) << err;
    ASSERT_EQ(file->Write("abc", 3), 3);
    file.reset();
    EXPECT_TRUE(FileExists(Sys(name)));
    EXPECT_EQ(FileSizeOf(Sys(name)), 3);
    EXPECT_TRUE(DirectoryExists(Sys(name + ".d/" + name)));
    expected.insert(name);
    expected.insert(name + ".d");
  }
  // Each name must appear twice, as the file and with ".d", and nothing else: seven names give
  // fourteen entries.
  EXPECT_EQ(NamesOnDisk(), expected);

  const TLocalDirListing listing = ListDirectory(dir_);
  ASSERT_EQ(listing.error, 0);
  std::set<std::string> listed;
  for (const auto& e : listing.entries)
    listed.insert(e.name);
  EXPECT_EQ(listed, expected);
  // Entries must come back ordered by byte-wise name comparison, which std::string's operator<
  // gives.
  EXPECT_TRUE(std::is_sorted(listing.entries.begin(), listing.entries.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));

  // Each file is renamed and then deleted under its new name; only the inner directory is removed,
  // and the outer ".d" directories are left to TearDown.
  for (const auto& name : kLocalNames) {
    ASSERT_TRUE(RenameFile(Sys(name), Sys(name + ".old")));
    EXPECT_TRUE(DeleteFile(Sys(name + ".old")));
    EXPECT_TRUE(RemoveDirectory(Sys(name + ".d/" + name)));
  }
}

// A path that would be cut short at a NUL byte must not reach the system at all: nothing is
// created, deleted, renamed or overwritten.
TEST_F(FileSystemTest, PathsWithANulByteFailWithoutTouchingAnything) {
  WriteSys("victim", "data");
  // std::string(pointer, length) keeps the bytes after the NUL that a plain literal would drop;
  // length 8 covers "victim", the NUL and "x".
  const struct {
    std::string path;
    int err;
  } cases[] = {
      {Sys(std::string("victim\0x", 8)), EINVAL},  // the system would see "victim"
      {Sys(std::string("\0", 1)), EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // errno is cleared before the calls whose errno is checked, so a value left by an earlier call
    // cannot pass.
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
    // Renames are tried in both directions with the real file at one end, so neither argument may
    // be used cut short.
    EXPECT_FALSE(RenameFile(Sys("victim"), c.path));
    EXPECT_FALSE(RenameFile(c.path, Sys("victim")));
    int err = 0;
    EXPECT_FALSE(TLocalFile::Create(c.path, 0x40, err));
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(TLocalFile::Open(c.path, TFileAccess::ReadWrite, 0x40, err));
    EXPECT_EQ(err, c.err);
  }
  // After every call the directory still holds only "victim" with its first content, so nothing
  // was created, removed or renamed.
  EXPECT_EQ(NamesOnDisk(), std::set<std::string>{"victim"});
  std::ifstream in(Sys("victim"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "data");
}

TEST_F(FileSystemTest, ModificationTimeRoundTripsAndLeavesAccessTime) {
  WriteSys("f", "x");
  ASSERT_TRUE(CreateDirectory(Sys("d")));
  // UTIME_OMIT in the second slot makes utimensat set only the access time, giving a known value
  // to check after SetFileModTime.
  struct timespec atimeOnly[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Sys("f").c_str(), atimeOnly, 0), 0);

  TDateTime when = 0;
  ASSERT_TRUE(TryEncodeDateTime(2001, 2, 3, 4, 5, 6, when));
  // A regular file and a directory must each take the time, read it back equal, and show the same
  // second in st_mtim.
  for (const std::string name : {"f", "d"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SetFileModTime(Sys(name), when));
    const auto back = GetFileModTime(Sys(name));
    ASSERT_TRUE(back);
    EXPECT_DOUBLE_EQ(*back, when);
    struct stat st;
    ASSERT_EQ(::stat(Sys(name).c_str(), &st), 0);
    // DateTimeToTimeT gives the same moment in seconds since the epoch, so this checks what the
    // system stored and not just what GetFileModTime reads back.
    EXPECT_EQ(st.st_mtim.tv_sec, DateTimeToTimeT(when));
  }
  struct stat st;
  ASSERT_EQ(::stat(Sys("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
  // A missing path fails both ways and is not created.
  EXPECT_FALSE(SetFileModTime(Sys("missing"), when));
  EXPECT_FALSE(GetFileModTime(Sys("missing")));
}

TEST_F(FileSystemTest, ForceDirectoriesCreatesEveryLevelAndStopsAtAFile) {
  // The trailing slash is accepted and all four levels are made in one call.
  EXPECT_TRUE(ForceDirectories(Sys("a/b/c/d/")));
  EXPECT_TRUE(DirectoryExists(Sys("a/b/c/d")));
  EXPECT_TRUE(ForceDirectories(Sys("a/b")));  // existing levels are fine

  WriteSys("a/file", "x");
  errno = 0;
  // A file in the middle of the path stops creation, and errno holds ENOTDIR.
  EXPECT_FALSE(ForceDirectories(Sys("a/file/x/y")));
  EXPECT_EQ(errno, ENOTDIR);
  // A path naming an existing file is no directory, so the call fails and the file stays.
  EXPECT_FALSE(ForceDirectories(Sys("a/file")));
  EXPECT_TRUE(FileExists(Sys("a/file")));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileSystemTest, RenameNeverReplacesAnExistingTarget) {
  WriteSys("a", "first");
  WriteSys("b", "second");
  errno = 0;
  // An existing target is refused with EEXIST, and both files keep their sizes of 5 and 6 bytes.
  EXPECT_FALSE(RenameFile(Sys("a"), Sys("b")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(FileSizeOf(Sys("a")), 5);
  EXPECT_EQ(FileSizeOf(Sys("b")), 6);

  // Renaming a file onto its own name succeeds even though the target exists.
  EXPECT_TRUE(RenameFile(Sys("a"), Sys("a")));
  EXPECT_TRUE(RenameFile(Sys("a"), Sys("ソフト表示")));
  EXPECT_FALSE(FileExists(Sys("a")));
  // std::filesystem checks the UTF-8 name without going through the functions under test.
  EXPECT_TRUE(std::filesystem::exists(Sys("ソフト表示")));
}

TEST_F(FileSystemTest, RemovalFunctionsKeepToTheirKind) {
  WriteSys("f", "x");
  ASSERT_TRUE(CreateDirectory(Sys("d")));
  WriteSys("d/inner", "x");
  EXPECT_FALSE(CreateDirectory(Sys("d")));
  // Each removal function fails on the other kind, and RemoveDirectory fails on a directory that
  // still holds a file.
  EXPECT_FALSE(DeleteFile(Sys("d")));
  EXPECT_FALSE(RemoveDirectory(Sys("f")));
  EXPECT_FALSE(RemoveDirectory(Sys("d")));  // not empty
  EXPECT_TRUE(DeleteFile(Sys("d/inner")));
  EXPECT_TRUE(RemoveDirectory(Sys("d")));
  EXPECT_TRUE(DeleteFile(Sys("f")));
  EXPECT_TRUE(NamesOnDisk().empty());
}

TEST_F(FileSystemTest, ListingDescribesLinksSizesAndKinds) {
  WriteSys("b-file", "12345");
  ASSERT_TRUE(CreateDirectory(Sys("a-dir")));
  // Link targets are relative and resolve against dir_; "nowhere" is never created, so e-dangling
  // points at nothing.
  ASSERT_EQ(::symlink("a-dir", Sys("c-link-to-dir").c_str()), 0);
  ASSERT_EQ(::symlink("b-file", Sys("d-link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", Sys("e-dangling").c_str()), 0);
  // A sparse file past 4 GiB keeps its full size.
  ASSERT_EQ(::truncate(Sys("b-file").c_str(), 5LL << 30), 0);

  // The names start with a to e, so the sorted listing can be compared with the table by index.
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
    // For a link, isDirectory and size follow the target while isSymlink reports the link itself;
    // the dangling link is neither a directory nor sized.
    EXPECT_EQ(listing.entries[i].isDirectory, expected[i].dir);
    EXPECT_EQ(listing.entries[i].isSymlink, expected[i].link);
    EXPECT_EQ(listing.entries[i].size, expected[i].size);
  }
  EXPECT_EQ(FileSizeOf(Sys("b-file")), 5LL << 30);
  // A directory gives -1 just like a missing path.
  EXPECT_EQ(FileSizeOf(Sys("a-dir")), -1);
  EXPECT_EQ(FileSizeOf(Sys("missing")), -1);
  EXPECT_TRUE(FileExists(Sys("d-link-to-file")));
  // FileExists follows links but counts only non-directories: the link to a file exists, while the
  // link to a directory and the dangling link do not.
  EXPECT_FALSE(FileExists(Sys("c-link-to-dir")));
  EXPECT_FALSE(FileExists(Sys("e-dangling")));
  EXPECT_EQ(ListDirectory(Sys("missing")).error, ENOENT);
}

}  // namespace
}  // namespace kaminex
