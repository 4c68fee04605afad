// The local folder history's own rules, against real folders and a storage in memory.
#include "localfs/TFolderHistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

// WriteLines replaces lines and ReadLines returns it, so the test can read what Save wrote
// straight from lines.
class TMemoryStorage : public THistoryStorage {
 public:
  std::vector<std::string> ReadLines() const override { return lines; }
  void WriteLines(const std::vector<std::string>& written) override { lines = written; }
  std::vector<std::string> lines;
};

class TFolderHistoryTest : public ::testing::Test {
 protected:
  std::string Folder(const std::string& name) {
    const std::string path = dir.Path() + "/" + name;
    // The history is tested against folders that really exist, so each name is made as a folder
    // under the temporary folder.
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    return path;
  }

  test::TempDir dir;
  TMemoryStorage storage;
};

TEST_F(TFolderHistoryTest, TheTwentyFifthFolderPushesOutTheOldest) {
  std::vector<std::string> folders;
  for (int i = 0; i < 25; ++i)
    folders.push_back(Folder("f" + std::to_string(i)));
  TFolderHistory h;
  for (const std::string& f : folders) {
    h.Enter(f, true);
    h.Record(f, true);
  }
  ASSERT_EQ(h.Entries().size(), TFolderHistory::kLimit);
  // Entries are kept oldest first; recording 25 folders dropped folders[0], which leaves
  // folders[1] at the front.
  EXPECT_EQ(h.Entries().front(), folders[1]);
  h.Save(storage);
  const std::vector<std::string>& stored = storage.lines;
  ASSERT_EQ(stored.size(), 24u);
  // Save writes the entries newest first, the reverse of Entries(): folders[24] first and
  // folders[1] last.
  EXPECT_EQ(stored.front(), folders[24]);
  EXPECT_EQ(stored.back(), folders[1]);
}

TEST_F(TFolderHistoryTest, LocalPathsMatchExactlyButForATrailingSlash) {
  TFolderHistory h;
  // Case matters, so two names that differ only in case are two folders.
  EXPECT_FALSE(h.SamePath("/home/u/Docs", "/home/u/docs"));  // two folders on Linux
  EXPECT_TRUE(h.SamePath("/home/u/docs/", "/home/u/docs"));
  EXPECT_TRUE(h.SamePath("/", "/"));
  h.Record("/home/u/Docs", true);
  EXPECT_FALSE(h.Record("/home/u/docs", true));
  EXPECT_TRUE(h.Record("/home/u/docs/", true));
  // Three records leave two entries, because "/home/u/docs/" and "/home/u/docs" count as the same
  // path.
  EXPECT_EQ(h.Entries().size(), 2u);
}

}  // namespace
}  // namespace kaminex
