/*
 * Drives TLocalPaneController on a real PollEventLoop against folders built in a temporary
 * directory. Each test creates files, then opens a folder with OpenFolder, MoveUp or Refresh. It
 * pumps the loop until OnLoaded or a predicate fires, since reading and the watcher's reports
 * arrive only through the loop. OnFolderShown records each shown folder, and OnLoaded counts
 * finished reads with their error, so a change applied in place can be told from a new read. The
 * list, the folder tree node and LocalListShadow counts are then compared with what is on disk.
 */
#include "localfs/TLocalPaneController.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "config/ConfigTestUtil.h"
#include "localfs/LocalListShadow.h"
#include "platform/PollEventLoop.h"
#include "platform/SteadyClock.h"

namespace kaminex {
namespace {

using test::LocalListShadow;
using test::TempDir;

void Touch(const std::string& path, const std::string& data = "") {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  if (!data.empty()) {
    ASSERT_EQ(::write(fd, data.data(), data.size()), ssize_t(data.size()));
  }
  ::close(fd);
}

void MakeDir(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// Calls ProcessPending(10) until done holds, and returns false once timeoutMs has passed, so a
// hang fails the test instead of blocking it.
bool RunUntil(EventLoop& loop, const std::function<bool()>& done, int timeoutMs = 5000) {
  const std::int64_t end = NowMs() + timeoutMs;
  while (!done()) {
    if (NowMs() > end) return false;
    loop.ProcessPending(10);
  }
  return true;
}

std::vector<std::string> ListNames(const TLocalList& list) {
  std::vector<std::string> out;
  for (int row = 0; row < list.Count(); ++row)
    out.push_back(list.At(row).Name);
  return out;
}

std::vector<std::string> ChildNames(const TLocalFolderNode& node) {
  std::vector<std::string> out;
  for (const auto& child : node.Children)
    out.push_back(child->Name);
  return out;
}

class LocalPane : public ::testing::Test {
 protected:
  LocalPane() {
    pane.OnFolderShown = [this](TLocalFolderNode& node) {
      // Each call appends the node's full path, so the vector shows how many times folders were
      // shown and in what order.
      shown.push_back(TLocalFolderTree::PathOf(node));
    };
    pane.OnLoaded = [this](int error) {
      // loads counts reads that reached their end; lastError keeps the last one's error, which the
      // tests expect to be 0 on success.
      ++loads;
      lastError = error;
    };
  }
  void OpenAndRead(const std::string& path) {
    const int before = loads;
    pane.OpenFolder(path);
    // Returns once one more load has finished than before the call, and fails the test after 5 s.
    ASSERT_TRUE(RunUntil(loop, [&] { return loads > before; })) << path;
  }
  std::string Shown() const {
    return pane.CurrentNode() ? TLocalFolderTree::PathOf(*pane.CurrentNode()) : "";
  }

  TempDir dir;
  PollEventLoop loop;
  TLocalPaneController pane{loop};
  std::vector<std::string> shown;
  int loads = 0;
  int lastError = -1;
};

TEST_F(LocalPane, ShowsAFolderWithItsNamesAsBytesAndItsSubfoldersInTheTree) {
  MakeDir(dir.File("sub1"));
  MakeDir(dir.File("資料"));
  MakeDir(dir.File("\xff\xfe"));
  Touch(dir.File("東京.txt"), "12345");
  Touch(dir.File("\x82\xa0.dat"));
  Touch(dir.File("B.txt"));
  // A link to a folder and a link to nothing check how links are classed.
  ASSERT_EQ(::symlink("sub1", dir.File("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.File("dangling").c_str()), 0);

  OpenAndRead(dir.Path());
  EXPECT_EQ(shown, std::vector<std::string>{dir.Path()});
  EXPECT_EQ(pane.CurrentFolder(), dir.Path());
  EXPECT_EQ(lastError, 0);
  // Folders come first, and the link to sub1 counts as one; the dangling link sorts among the
  // files.
  EXPECT_EQ(ListNames(pane.List()),
            (std::vector<std::string>{"link", "sub1", "資料", "\xff\xfe", "B.txt", "dangling",
                                      "\x82\xa0.dat", "東京.txt"}));
  const TLocalList& list = pane.List();
  EXPECT_EQ(list.At(list.RowOf("東京.txt")).Size, 5);
  EXPECT_TRUE(list.At(list.RowOf("link")).IsSymlink);
  EXPECT_FALSE(list.At(list.RowOf("dangling")).IsDirectory);

  // The tree reaches the folder from "/", every folder on the way read, and lists the
  // folder's subfolders (a link to a folder is one).
  TLocalFolderNode* node = pane.CurrentNode();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->Loaded);
  EXPECT_EQ(ChildNames(*node), (std::vector<std::string>{"link", "sub1", "資料", "\xff\xfe"}));
  for (TLocalFolderNode* up = node->Parent; up; up = up->Parent)
    EXPECT_TRUE(up->Loaded) << TLocalFolderTree::PathOf(*up);
  // Reach must return the node the pane already holds.
  EXPECT_EQ(&pane.Tree().Reach(dir.Path()), node);

  // A subfolder with invalid bytes opens by its bytes.
  OpenAndRead(dir.File("\xff\xfe"));
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/\xff\xfe");
  EXPECT_EQ(pane.CurrentNode()->Parent, node);
}

TEST_F(LocalPane, ReadsALargeFolderInSlicesWithTheFirstEntriesAtOnce) {
  constexpr int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i)
    Touch(dir.File("f" + std::to_string(i)));
  pane.OpenFolder(dir.Path());
  // Back from the call with a first screen but not the whole folder: the rest comes through
  // the loop, which is never held for the whole reading.
  EXPECT_TRUE(pane.Loading());
  EXPECT_GT(pane.List().Count(), 0);
  EXPECT_LT(pane.List().Count(), kFiles);
  // Attached only after the first screen, the shadow must still end equal to the list, so every
  // later slice is told through the observer.
  LocalListShadow shadow(pane.List());
  std::int64_t longest = 0;
  while (loads == 0) {
    const std::int64_t start = NowMs();
    loop.ProcessPending(10);
    // Keeps the longest time that one ProcessPending call took.
    longest = std::max(longest, NowMs() - start);
  }
  EXPECT_EQ(pane.List().Count(), kFiles);
  EXPECT_EQ(shadow.Rows(), ListNames(pane.List()));
  // Numeric name order puts f0 first and f19999 last; text order would end on f9999.
  EXPECT_EQ(pane.List().At(0).Name, "f0");
  EXPECT_EQ(pane.List().At(kFiles - 1).Name, "f19999");
  EXPECT_LT(longest, 2000) << "the loop was held for the whole reading";
}

// Files deleted and written while the folder is still being read: entries read before the
// change must not come back, nor keep their old sizes, when the rest of the reading is shown.
TEST_F(LocalPane, ChangesWhileReadingWinOverWhatWasReadBefore) {
  constexpr int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i)
    Touch(dir.File("f" + std::to_string(i)));
  // Small slices shown seldom: the reading still runs, with entries read but not yet shown,
  // when the watcher tells the changes.
  pane.SetPacing({8, 4, 5000});
  pane.OpenFolder(dir.Path());
  // Gives the read 30 ms of loop time to start; the assert after it fails the test if the whole
  // folder was already read.
  const std::int64_t until = NowMs() + 30;
  while (NowMs() < until)
    loop.ProcessPending(1);
  ASSERT_TRUE(pane.Loading()) << "read before any change: nothing tested";
  for (int i = 0; i < kFiles; i += 10) {
    // Every tenth file goes (f0, f10, and so on), and the file five after each grows to 5 bytes,
    // while the read is still running.
    ASSERT_EQ(::unlink(dir.File("f" + std::to_string(i)).c_str()), 0);
    Touch(dir.File("f" + std::to_string(i + 5)), "grown");
  }
  ASSERT_TRUE(RunUntil(
      loop, [&] { return loads > 0; }, 20000));
  // After the final load, waits 400 ms more for watcher reports still queued.
  const std::int64_t quiet = NowMs() + 400;
  while (NowMs() < quiet)
    loop.ProcessPending(10);
  // The disk is the reference: the same count, and each name with its current size.
  const TLocalDirListing disk = ListDirectory(dir.Path());
  ASSERT_EQ(pane.List().Count(), int(disk.entries.size()));
  for (const TLocalDirEntry& entry : disk.entries) {
    const int row = pane.List().RowOf(entry.name);
    ASSERT_GE(row, 0) << entry.name;
    ASSERT_EQ(pane.List().At(row).Size, entry.size) << entry.name;
  }
}

TEST_F(LocalPane, MissingFolderOpensTheDefaultFolderOrTheRoot) {
  MakeDir(dir.File("temp"));
  pane.SetDefaultFolder(dir.File("temp"));
  // Neither gone nor gone/deeper exists, so the default folder is opened.
  OpenAndRead(dir.File("gone/deeper"));
  EXPECT_EQ(pane.CurrentFolder(), dir.File("temp"));
  Touch(dir.File("file"));
  pane.OpenFolder(dir.File("file"));  // a file is no folder
  EXPECT_EQ(pane.CurrentFolder(), dir.File("temp"));
  // Only temp has been shown so far, so the file path showed nothing new.
  EXPECT_EQ(shown.size(), 1u) << "opening the shown folder again showed it again";

  pane.SetDefaultFolder(dir.File("also-gone"));
  OpenAndRead(dir.File("gone"));
  // With the default folder gone too, the root is opened.
  EXPECT_EQ(pane.CurrentFolder(), "/");

  // A relative path is taken from the working directory; trailing slashes and dots go.
  OpenAndRead(dir.Path() + "/./temp/");
  EXPECT_EQ(pane.CurrentFolder(), dir.File("temp"));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  OpenAndRead(".");
  // "." resolves against the working directory.
  EXPECT_EQ(pane.CurrentFolder(), cwd);
}

TEST_F(LocalPane, MoveUpGoesToTheParentAndStopsAtTheRoot) {
  MakeDir(dir.File("sub"));
  OpenAndRead(dir.File("sub"));
  EXPECT_TRUE(pane.CanMoveUp());
  pane.MoveUp();
  EXPECT_EQ(pane.CurrentFolder(), dir.Path());
  EXPECT_TRUE(RunUntil(loop, [&] { return !pane.Loading(); }));
  // MoveUp starts a read, so the row for sub is checked only after Loading turns false.
  EXPECT_NE(pane.List().RowOf("sub"), -1);

  OpenAndRead("/");
  const std::size_t shownBefore = shown.size();
  EXPECT_FALSE(pane.CanMoveUp());
  pane.MoveUp();
  EXPECT_EQ(pane.CurrentFolder(), "/");
  // At the root, MoveUp does nothing and shows nothing.
  EXPECT_EQ(shown.size(), shownBefore);
}

TEST_F(LocalPane, FollowsCreatedDeletedRenamedAndWrittenEntries) {
  Touch(dir.File("a"));
  Touch(dir.File("b"));
  MakeDir(dir.File("f"));
  OpenAndRead(dir.Path());
  LocalListShadow shadow(pane.List());

  Touch(dir.File("c"));
  ASSERT_EQ(::unlink(dir.File("a").c_str()), 0);
  ASSERT_EQ(::rename(dir.File("b").c_str(), dir.File("b2 東京").c_str()), 0);
  MakeDir(dir.File("g"));
  ASSERT_EQ(::rmdir(dir.File("f").c_str()), 0);
  Touch(dir.File("\xff.bin"), "xyz");
  Touch(dir.File("c"), "grown");

  // Folder g comes first, then the files by name: the renamed b, then c, then the name starting
  // with a byte that is not UTF-8.
  const std::vector<std::string> expected = {"g", "b2 東京", "c", "\xff.bin"};
  EXPECT_TRUE(RunUntil(loop, [&] {
    const TLocalList& l = pane.List();
    // c must also show its new size of 5 bytes, written after it was created.
    return ListNames(l) == expected && l.At(l.RowOf("c")).Size == 5;
  })) << testing::PrintToString(ListNames(pane.List()));
  EXPECT_EQ(ChildNames(*pane.CurrentNode()), std::vector<std::string>{"g"});
  // No reset and a single load show that every change was applied in place from the watcher's
  // reports.
  EXPECT_EQ(shadow.Resets, 0) << "a change reset the list";
  EXPECT_EQ(shadow.Rows(), ListNames(pane.List()));
  EXPECT_EQ(loads, 1) << "a change read the whole folder again";
}

TEST_F(LocalPane, ShownFolderDeletedLeavesNoCurrentFolderThenShowsTheFolderAbove) {
  MakeDir(dir.File("sub"));
  MakeDir(dir.File("sub/inner"));
  OpenAndRead(dir.File("sub/inner"));
  ASSERT_EQ(::rmdir(dir.File("sub/inner").c_str()), 0);
  ASSERT_EQ(::rmdir(dir.File("sub").c_str()), 0);
  // Checked before the loop runs again.
  EXPECT_EQ(pane.CurrentFolder(), "") << "a folder that is gone is still the current folder";
  // With sub gone too, the nearest folder left is dir, which is then shown.
  EXPECT_TRUE(RunUntil(loop, [&] { return Shown() == dir.Path(); })) << Shown();
  EXPECT_EQ(pane.CurrentFolder(), dir.Path());
  EXPECT_TRUE(pane.CurrentNode()->Children.empty());
  EXPECT_EQ(pane.List().Count(), 0);
}

TEST_F(LocalPane, RefreshReadsAgainAndKeepsTheRowsThatStayed) {
  Touch(dir.File("keep1"));
  Touch(dir.File("keep2"));
  Touch(dir.File("drop"));
  OpenAndRead(dir.Path());
  LocalListShadow shadow(pane.List());
  ASSERT_EQ(::unlink(dir.File("drop").c_str()), 0);
  Touch(dir.File("new"));
  const int before = loads;
  // Refresh reads again at once, without waiting for the watcher.
  pane.Refresh();  // before the watcher has told anything
  ASSERT_TRUE(RunUntil(loop, [&] { return loads > before; }));
  EXPECT_EQ(ListNames(pane.List()), (std::vector<std::string>{"keep1", "keep2", "new"}));
  EXPECT_EQ(shadow.Resets, 0);
  // Only the row for new is inserted and only the row for drop is removed; keep1 and keep2 stay
  // untouched.
  EXPECT_EQ(shadow.Inserts, 1);
  EXPECT_EQ(shadow.Removals, 1);
  EXPECT_EQ(shown.back(), dir.Path());
}

TEST_F(LocalPane, UnreadableFolderShowsEmptyAndTellsWhy) {
  // Root ignores permission bits, so chmod 0 would not block the read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  MakeDir(dir.File("locked"));
  Touch(dir.File("locked/x"));
  ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0), 0);
  OpenAndRead(dir.File("locked"));
  EXPECT_EQ(pane.CurrentFolder(), dir.File("locked"));
  EXPECT_EQ(lastError, EACCES);
  // The folder stays current with an empty list, and EACCES is handed to OnLoaded.
  EXPECT_EQ(pane.List().Count(), 0);
}

}  // namespace
}  // namespace kaminex
