/*
 * Checks that a folder watcher driven by a poll event loop collects the changed names in the
 * watched folder and hands them over as one report once its interval has passed. It also checks
 * that watching another folder drops what was pending from the first, and that a removed folder or
 * a target that is no folder gets reported. The fixture makes a temporary root, records each
 * report passed to OnChanges, and pumps the loop with Run.
 */
#include "platform/TFolderWatcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/PollEventLoop.h"
#include "platform/SteadyClock.h"

namespace kaminex {
namespace {

class FolderWatcher : public ::testing::Test {
 protected:
  FolderWatcher() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kxwatchXXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    watcher_.OnChanges = [this](const TFolderWatcher::TChanges& c) { reports_.push_back(c); };
  }
  ~FolderWatcher() override { std::filesystem::remove_all(root_); }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  void Touch(const std::string& name) { ::close(::creat(Path(name).c_str(), 0644)); }
  // Runs the loop for ms milliseconds.
  void Run(int ms) {
    const std::int64_t end = NowMs() + ms;
    // The loop stops on elapsed time rather than on a report, so a test sees every report the
    // watcher makes in that span. Each ProcessPending waits at most 5.
    while (NowMs() < end)
      loop_.ProcessPending(5);
  }

  std::string root_;
  PollEventLoop loop_;
  TFolderWatcher watcher_{loop_, 100};
  std::vector<TFolderWatcher::TChanges> reports_;
};

TEST_F(FolderWatcher, GathersTheChangedNamesIntoOneReport) {
  ASSERT_TRUE(watcher_.Watch(root_));
  Touch("a");
  ::mkdir(Path("dir").c_str(), 0755);
  ::rename(Path("a").c_str(), Path("b \xff").c_str());
  for (int i = 0; i < 200; ++i)
    Touch("n" + std::to_string(i));
  ::unlink(Path("n7").c_str());
  Run(40);
  EXPECT_TRUE(reports_.empty()) << "reported before the interval";
  Run(300);
  ASSERT_EQ(reports_.size(), 1u);
  const auto& names = reports_[0].Names;
  for (const char* name : {"a", "dir", "b \xff", "n0", "n7", "n199"})
    EXPECT_EQ(names.count(name), 1u) << name;
  // 203 is the 200 n-files plus a, dir and the renamed name. n7 counts once although it was both
  // created and removed, and a counts although it was renamed away.
  EXPECT_EQ(names.size(), 203u);
  EXPECT_FALSE(reports_[0].FolderGone);
  EXPECT_FALSE(reports_[0].Overflow);
}

TEST_F(FolderWatcher, AnotherFolderDropsTheChangesOfTheFirst) {
  ::mkdir(Path("one").c_str(), 0755);
  ::mkdir(Path("two").c_str(), 0755);
  ASSERT_TRUE(watcher_.Watch(Path("one")));
  Touch("one/old");
  loop_.ProcessPending(0);  // read, not yet reported
  ASSERT_TRUE(watcher_.Watch(Path("two")));
  Touch("one/older");
  Touch("two/new");
  Run(300);
  ASSERT_EQ(reports_.size(), 1u);
  // Only new is reported. old was read before the switch and dropped with the first folder, and
  // older was made in a folder no longer watched.
  EXPECT_EQ(reports_[0].Names, std::set<std::string>{"new"});
}

TEST_F(FolderWatcher, TellsWhenTheFolderGoesAndCannotWatchAFile) {
  ::mkdir(Path("gone").c_str(), 0755);
  ASSERT_TRUE(watcher_.Watch(Path("gone")));
  ::rmdir(Path("gone").c_str());
  Run(300);
  ASSERT_FALSE(reports_.empty());
  EXPECT_TRUE(reports_.back().FolderGone);

  Touch("file");
  // Watch fails for a regular file and for a path that does not exist.
  EXPECT_FALSE(watcher_.Watch(Path("file")));
  EXPECT_FALSE(watcher_.Watch(Path("missing")));
}

}  // namespace
}  // namespace kaminex
