/*
 * Runs TLocalDeleter on a poll event loop against temporary folders, with XDG_DATA_HOME pointed at
 * a temporary folder so the home trash lies there. The tests cover trashing with its .trashinfo
 * files and name clashes, deleting for good without following links, an item on another file
 * system, and a second request that replaces the first before it runs. Delete asks for one
 * deletion, waits on the loop for OnDone and returns its result.
 */
#include "localfs/TLocalDeleter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

#include "localfs/LocalFsTestUtil.h"
#include "platform/FreedesktopTrash.h"
#include "platform/PollEventLoop.h"
#include "support/TestFiles.h"
#include "textconv/PercentCode.h"

namespace kaminex {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::TreeNames;
using test::WriteFile;

// The .trashinfo's keys.
std::map<std::string, std::string> TrashInfo(const std::string& path) {
  std::ifstream in(path);
  std::map<std::string, std::string> keys;
  std::string line;
  std::getline(in, line);
  // The first line must be the group header. Each later line is split at its first "=", so a value
  // may itself contain "=".
  EXPECT_EQ(line, "[Trash Info]");
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

class Deletion : public ::testing::Test {
 protected:
  Deletion() {
    // The variable is changed for the whole process while the fixture lives, so HomeTrashDir
    // resolves under data_ and not under the real home.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) oldDataHome_ = old;
    ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
  }
  ~Deletion() override {
    // Restores XDG_DATA_HOME as it was before, unsetting it when no value was saved.
    if (oldDataHome_.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
  }

  TDeletionResult Delete(std::vector<std::string> paths, bool forGood) {
    TLocalDeleter deleter(loop_);
    TDeletionResult result;
    bool done = false;
    deleter.OnDone = [&](const TDeletionResult& r) {
      result = r;
      done = true;
    };
    deleter.Request(std::move(paths), forGood, true);
    EXPECT_FALSE(done);  // carried out after the command that asked has returned
    EXPECT_TRUE(test::RunLoopUntil(loop_, [&] { return done; }));
    return result;
  }

  PollEventLoop loop_;
  TempDir data_;
  TempDir dir_;
  std::string oldDataHome_;
};

TEST_F(Deletion, TheTrashHoldsTheItemWithItsInfoAndGivesItBack) {
  const std::string trash = data_.Path() + "/Trash";
  // The home trash is the folder "Trash" under XDG_DATA_HOME.
  EXPECT_EQ(HomeTrashDir(), trash);
  ::mkdir(dir_.File("フォルダ").c_str(), 0755);
  WriteFile(dir_.File("フォルダ/中身.txt"), "中身");
  WriteFile(dir_.File("a.txt"), "first");
  const TDeletionResult r = Delete({dir_.File("フォルダ"), dir_.File("a.txt")}, false);
  EXPECT_EQ(r.Deleted, 2);
  EXPECT_TRUE(r.Messages.empty());
  EXPECT_TRUE(r.Refresh);
  EXPECT_TRUE(TreeNames(dir_.Path()).empty());

  // A second a.txt in the trash gets a name of its own.
  WriteFile(dir_.File("a.txt"), "second");
  Delete({dir_.File("a.txt")}, false);
  // The second "a.txt" is stored in the trash as "a.2.txt": the number goes before the extension,
  // and the earlier file keeps its name.
  EXPECT_EQ(TreeNames(trash + "/files"),
            (std::vector<std::string>{"a.2.txt", "a.txt", "フォルダ", "フォルダ/中身.txt"}));

  for (const char* name : {"フォルダ", "a.txt", "a.2.txt"}) {
    const auto info = TrashInfo(trash + "/info/" + name + ".trashinfo");
    // Path in a .trashinfo is percent-encoded, so a Japanese name must be decoded before it can be
    // compared.
    const auto path = PercentDecode(info.at("Path"));
    ASSERT_TRUE(path);
    // The renamed "a.2.txt" still records its original name, a.txt.
    EXPECT_EQ(*path, dir_.File(std::string(name) == "a.2.txt" ? "a.txt" : name));
    EXPECT_EQ(info.at("DeletionDate").size(), 19u);  // 2024-01-31T12:34:56
    EXPECT_EQ(info.at("DeletionDate")[10], 'T');
  }
  // Restoring is moving it back to the recorded path.
  const auto back = PercentDecode(TrashInfo(trash + "/info/フォルダ.trashinfo").at("Path"));
  ASSERT_EQ(::rename((trash + "/files/フォルダ").c_str(), back->c_str()), 0);
  EXPECT_EQ(ReadFile(dir_.File("フォルダ/中身.txt")), "中身");
  // The first a.txt still holds "first", so the clash renamed the newer file and left the older
  // one alone.
  EXPECT_EQ(ReadFile(trash + "/files/a.txt"), "first");
}

TEST_F(Deletion, ForGoodRemovesTreesWithoutFollowingLinks) {
  TempDir outside;
  WriteFile(outside.File("keep"), "keep");
  ::mkdir(dir_.File("d").c_str(), 0755);
  ::symlink(outside.Path().c_str(), dir_.File("d/link").c_str());
  WriteFile(dir_.File("d/f"), "f");
  const TDeletionResult r = Delete({dir_.File("d"), dir_.File("missing")}, true);
  // The missing path gives one message and no deletion, while d is still removed.
  EXPECT_EQ(r.Deleted, 1);
  ASSERT_EQ(r.Messages.size(), 1u);  // the missing one
  EXPECT_FALSE(Exists(dir_.File("d")));
  EXPECT_EQ(ReadFile(outside.File("keep")), "keep");
  // Deleting for good never creates the trash folder.
  EXPECT_FALSE(Exists(data_.Path() + "/Trash/files"));
}

TEST_F(Deletion, AnItemOnAnotherFileSystemStaysWhereItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  // The tmpfs mounted inside dir_ is a file system apart from the trash under data_.
  test::SmallTmpfs other(dir_.File("other"), "size=1m");
  if (!other.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  WriteFile(other.Path() + "/f", "f");
  const TDeletionResult r = Delete({other.Path() + "/f"}, false);
  EXPECT_EQ(r.Deleted, 0);
  ASSERT_EQ(r.Messages.size(), 1u);
  EXPECT_EQ(ReadFile(other.Path() + "/f"), "f");
  // The item stays where it is and no .trashinfo is left behind for it.
  EXPECT_TRUE(TreeNames(data_.Path() + "/Trash/info").empty());
}

TEST_F(Deletion, ALaterRequestReplacesOneNotYetCarriedOut) {
  WriteFile(dir_.File("first"), "1");
  WriteFile(dir_.File("second"), "2");
  TLocalDeleter deleter(loop_);
  int runs = 0;
  deleter.OnDone = [&](const TDeletionResult&) { ++runs; };
  deleter.Request({dir_.File("first")}, true, false);
  // Both requests come before the loop runs, so the second replaces the first: only "second" is
  // deleted, and "first" stays.
  deleter.Request({dir_.File("second")}, true, false);
  ASSERT_TRUE(test::RunLoopUntil(loop_, [&] { return runs > 0; }));
  // Running the loop a little longer after the first OnDone gives a stray second run the chance to
  // show up in runs.
  loop_.ProcessPending(20);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(Exists(dir_.File("first")));
  EXPECT_FALSE(Exists(dir_.File("second")));
}

}  // namespace
}  // namespace kaminex
