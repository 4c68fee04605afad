/*
 * Tests the name order and the sortable list behind a local file pane. CompareLocalNames is
 * checked pair by pair. TLocalList is filled by Merge after Reset, sorted by SetSort or
 * ClickColumn, and changed by Merge, Remove and KeepOnly. A LocalListShadow attached to a list
 * rebuilds the rows from the observer calls and counts those calls by kind, so the tests check
 * both the final rows and how each change was told. Names are raw bytes, including bytes that are
 * not UTF-8, and must come back unchanged.
 */
#include "localfs/TLocalList.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "localfs/LocalListShadow.h"
#include "localfs/LocalNameOrder.h"

namespace kaminex {
namespace {

using test::LocalListShadow;

// The modified time is a TDateTime; the small whole numbers passed here only have to give an
// order.
TLocalDirEntry Entry(const std::string& name, bool dir, std::int64_t size, TDateTime modified) {
  TLocalDirEntry e;
  e.name = name;
  e.isDirectory = dir;
  e.size = size;
  e.modified = modified;
  return e;
}

// Folders and files with names in mixed case, with numbers, in Japanese, and with bytes that
// are no UTF-8 (a Shift_JIS name, a name with 0xFF).
std::vector<TLocalDirEntry> Folder() {
  // All four folders have size 0, and a.png and 東京.csv both have 7 bytes, so the size column has
  // ties.
  return {
      Entry("src", true, 0, 5),           Entry("Docs", true, 0, 1),
      Entry("資料", true, 0, 3),          Entry("\xff\xfeold", true, 0, 2),
      Entry("readme", false, 10, 4),      Entry("file10.txt", false, 5, 2),
      Entry("file9.txt", false, 300, 9),  Entry("File2.TXT", false, 1000, 6),
      Entry("a.png", false, 7, 1),        Entry("東京.csv", false, 7, 7),
      Entry("\x82\xa0.dat", false, 1, 3),
  };
}

std::vector<std::string> Names(const TLocalList& list) {
  std::vector<std::string> out;
  for (int row = 0; row < list.Count(); ++row)
    out.push_back(list.At(row).Name);
  return out;
}

TEST(LocalNameOrder, OrdersAsAFileManager) {
  // fault names the wrong behaviour that a mismatch would point to; it is only printed.
  struct Case {
    const char* a;
    const char* b;
    int expected;
    const char* fault;
  } cases[] = {
      {"file9", "file10", -1, "numbers compared as text"},
      {"file10", "file9", 1, "numbers compared as text"},
      {"a", "B", -1, "upper case sorted before lower case"},
      {"B", "a", 1, "upper case sorted before lower case"},
      {"A", "a", -1, "names equal but for case compare equal (no strict order)"},
      {"x007", "x7", -1, "leading zeros: no strict order"},
      {"x007", "x8", -1, "leading zeros counted as value"},
      {"abc", "abcd", -1, "prefix ordered after the longer name"},
      {"z", "あ", -1, "Japanese before Latin letters"},
      {"あ", "\x82\xa0", 1, "invalid bytes not compared by value"},
      {"file 2", "file-1", -1, "punctuation unlike its code"},
      {"same", "same", 0, "a name unequal to itself"},
      {"0", "00", -1, "zero: no strict order"},
      {"v0", "v00a", -1, "zero read as no number"},
      {"x9", "x10", -1, "numbers compared as text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareLocalNames(c.a, c.b), c.expected) << c.a << " / " << c.b << ": " << c.fault;
  // Runs of digits longer than a byte can count still compare by value.
  const std::string n254 = "x" + std::string(254, '9');
  // n254 has 254 digits and n255 has 255, so by value n254 is smaller even though its first digit,
  // 9, is above 1.
  const std::string n255 = "x1" + std::string(254, '0');
  const std::string n300 = "x1" + std::string(299, '0');
  const std::string n301 = "x1" + std::string(300, '0');
  EXPECT_EQ(CompareLocalNames(n254, n255), -1);
  EXPECT_EQ(CompareLocalNames(n300, n301), -1);
  // Compared as text, the 1 of n301 would sort before the 9 of n254; compared by value, the
  // 301-digit run is larger, so the result is 1.
  EXPECT_EQ(CompareLocalNames(n301, n254), 1);
}

TEST(LocalList, SortsFoldersFirstByEachColumnInBothDirections) {
  const std::vector<std::string> folders = {"Docs", "src", "資料", "\xff\xfeold"};
  const std::vector<std::string> foldersDown = {"\xff\xfeold", "資料", "src", "Docs"};
  // In the size cases the folders tie at 0 and fall back to name order in the column's direction.
  // So do a.png and 東京.csv at 7 bytes: a.png comes first going up and 東京.csv comes first going
  // down.
  struct Case {
    TLocalColumn column;
    int direction;
    std::vector<std::string> folders;
    std::vector<std::string> files;
  } cases[] = {
      {TLocalColumn::Name,
       1,
       folders,
       {"a.png", "File2.TXT", "file9.txt", "file10.txt", "readme", "\x82\xa0.dat", "東京.csv"}},
      {TLocalColumn::Name,
       -1,
       foldersDown,
       {"東京.csv", "\x82\xa0.dat", "readme", "file10.txt", "file9.txt", "File2.TXT", "a.png"}},
      {TLocalColumn::Size,
       1,
       folders,
       {"\x82\xa0.dat", "file10.txt", "a.png", "東京.csv", "readme", "file9.txt", "File2.TXT"}},
      {TLocalColumn::Size,
       -1,
       foldersDown,
       {"File2.TXT", "file9.txt", "readme", "東京.csv", "a.png", "file10.txt", "\x82\xa0.dat"}},
      {TLocalColumn::Type,
       1,
       folders,
       {"readme", "東京.csv", "\x82\xa0.dat", "a.png", "File2.TXT", "file9.txt", "file10.txt"}},
      {TLocalColumn::Modified,
       1,
       {"Docs", "\xff\xfeold", "資料", "src"},
       {"a.png", "file10.txt", "\x82\xa0.dat", "readme", "File2.TXT", "東京.csv", "file9.txt"}},
      {TLocalColumn::Modified,
       -1,
       {"src", "資料", "\xff\xfeold", "Docs"},
       {"file9.txt", "東京.csv", "File2.TXT", "readme", "\x82\xa0.dat", "file10.txt", "a.png"}},
  };
  for (const Case& c : cases) {
    TLocalList list;
    std::array<int, kLocalColumnCount> directions = {1, 1, 1, 1};
    directions[int(c.column)] = c.direction;
    // Sorted before and after filling: both must give the same rows.
    list.SetSort(int(c.column), directions);
    list.Reset("/x");
    list.Merge(Folder());
    std::vector<std::string> expected = c.folders;
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(Names(list), expected) << "column " << int(c.column) << " dir " << c.direction;

    // A list filled first and sorted later must reach the same rows, so SetSort re-sorts rows that
    // are already there.
    TLocalList later;
    later.Reset("/x");
    later.Merge(Folder());
    later.SetSort(int(c.column), directions);
    EXPECT_EQ(Names(later), expected) << "re-sorted: column " << int(c.column);
  }
}

TEST(LocalList, ColumnClickReversesTheSortColumnAndKeepsEachColumnsDirection) {
  TLocalList list;
  // The values 0, -5, 2 and 1 are stored as 1, -1, 1 and 1: only the sign is kept, and zero counts
  // as upward.
  list.SetSort(0, {0, -5, 2, 1});
  EXPECT_EQ(list.Directions(), (std::array<int, 4>{1, -1, 1, 1})) << "stored values not signs";
  list.ClickColumn(1);  // another column: its own direction
  EXPECT_EQ(list.SortColumn(), 1);
  EXPECT_FALSE(list.Ascending(1));
  list.ClickColumn(1);  // the same column: reversed
  EXPECT_TRUE(list.Ascending(1));
  // Column 3 starts at 1 and its second click makes it -1; clicking column 0 then takes its stored
  // 1, which gives {1, 1, 1, -1}.
  list.ClickColumn(3);
  list.ClickColumn(3);
  list.ClickColumn(0);
  EXPECT_EQ(list.SortColumn(), 0);
  EXPECT_EQ(list.Directions(), (std::array<int, 4>{1, 1, 1, -1}));
  list.ClickColumn(7);  // no such column
  EXPECT_EQ(list.SortColumn(), 0);
}

TEST(LocalList, KeepsNameBytesAndSumsOnlyFiles) {
  TLocalList list;
  list.Reset("/data");
  list.Merge(Folder());
  const int odd = list.RowOf("\xff\xfeold");
  ASSERT_GE(odd, 0);
  EXPECT_EQ(list.At(odd).Name, "\xff\xfeold");
  EXPECT_EQ(list.PathOf(odd), "/data/\xff\xfeold");
  EXPECT_EQ(list.PathOf(list.RowOf("\x82\xa0.dat")), "/data/\x82\xa0.dat");
  // A lone first byte of the name finds nothing, because RowOf matches whole names only.
  EXPECT_EQ(list.RowOf("\xff"), -1);

  // Rows 99 and -1 are ignored. The folder, a.png and File2.TXT make a count of 3, and only the
  // files add bytes: 7 + 1000 = 1007.
  const TLocalSelection s =
      list.Summarize({odd, list.RowOf("a.png"), list.RowOf("File2.TXT"), 99, -1});
  EXPECT_EQ(s.Count, 3) << "rows outside the list counted";
  EXPECT_EQ(s.Bytes, 1007) << "a folder's size added";

  TLocalList root;
  root.Reset("/");
  root.Merge({Entry("etc", true, 0, 1)});
  // Under the root no second slash is added.
  EXPECT_EQ(root.PathOf(0), "/etc");
}

TEST(LocalList, UpdatesMoveRowsAndTheObserverFollowsEveryChange) {
  TLocalList list;
  list.Reset("/x");
  // Attached before sorting and filling, the shadow sees every later call.
  LocalListShadow shadow(list);
  list.SetSort(int(TLocalColumn::Size), {1, 1, 1, 1});
  list.Merge(Folder());
  EXPECT_EQ(shadow.Rows(), Names(list));

  // A file that grows moves down in a list sorted by size, as one move, not remove and insert.
  list.Merge({Entry("\x82\xa0.dat", false, 5000, 3)});
  // Going from 1 to 5000 bytes, the file passes File2.TXT (1000), so it lands on the last row.
  EXPECT_EQ(list.At(list.Count() - 1).Name, "\x82\xa0.dat");
  EXPECT_EQ(shadow.Moves, 1);
  EXPECT_EQ(shadow.Removals, 0);
  // A change that keeps the row is a change of that row only.
  list.Merge({Entry("readme", false, 11, 4)});
  // At 11 bytes, readme still lies between the 7-byte files and file9.txt (300), so its row stays
  // where it is.
  EXPECT_EQ(shadow.Changes, 1);
  // An unchanged entry tells nothing.
  list.Merge({Entry("readme", false, 11, 4)});
  EXPECT_EQ(shadow.Changes, 1);
  // A file replaced by a folder of the same name goes up among the folders.
  list.Merge({Entry("a.png", true, 0, 1)});
  EXPECT_TRUE(list.At(list.RowOf("a.png")).IsDirectory);
  // Folders come before all files, so a.png now sits above readme.
  EXPECT_LT(list.RowOf("a.png"), list.RowOf("readme"));
  EXPECT_EQ(shadow.Rows(), Names(list));
}

// Random batches of additions, updates, removals and sorts: the shadow of the observer's calls
// must equal the list, every row must be where the sort puts it, and no entry may be lost.
TEST(LocalList, RandomChangesKeepObserverSortAndContentsExact) {
  std::mt19937 random(20240611);
  TLocalList list;
  list.Reset("/r");
  LocalListShadow shadow(list);
  // Mirrors the list by name; a name drawn twice keeps its last size, as Merge must.
  std::map<std::string, std::int64_t> expected;  // name -> size
  const auto randomName = [&random] {
    static const char* const stems[] = {"a", "B", "file", "資料", "\xff", "x1", "x01", "z"};
    // Eight stems by 300 numbers give at most 2400 names, so batches often repeat names or hit
    // names already listed.
    return std::string(stems[random() % 8]) + std::to_string(random() % 300);
  };
  for (int round = 0; round < 300; ++round) {
    // op 0 merges a batch of 1 to 300; ops 1 to 4 merge a batch of 1 to 10; ops 5 and 6 remove 1
    // to 40 names, listed or not; op 7 calls KeepOnly; ops 8 and 9 click a column.
    const int op = int(random() % 10);
    if (op < 5) {
      std::vector<TLocalDirEntry> batch;
      const int n = op == 0 ? 1 + int(random() % 300) : 1 + int(random() % 10);
      for (int i = 0; i < n; ++i) {
        const bool dir = random() % 5 == 0;
        const std::string name = randomName();
        const std::int64_t size = dir ? 0 : std::int64_t(random() % 50);
        batch.push_back(Entry(name, dir, size, double(random() % 20)));
        expected[name] = size;
      }
      list.Merge(batch);
    } else if (op < 7) {
      std::vector<std::string> names;
      for (int i = 0, n = 1 + int(random() % 40); i < n; ++i) {
        names.push_back(randomName());
        expected.erase(names.back());
      }
      list.Remove(names);
    } else if (op < 8) {
      std::vector<std::string> keep;
      for (auto it = expected.begin(); it != expected.end();) {
        // Each listed name is dropped with a chance of one in four, and the rest form keep.
        if (random() % 4 == 0) {
          it = expected.erase(it);
        } else {
          keep.push_back(it->first);
          ++it;
        }
      }
      list.KeepOnly(keep);
    } else {
      list.ClickColumn(int(random() % 4));
    }
    // These checks run every round, so a missed or doubled observer call, or a lost entry, fails
    // at the round that caused it.
    ASSERT_EQ(shadow.Rows(), Names(list)) << "round " << round;
    ASSERT_EQ(list.Count(), int(expected.size())) << "round " << round;
    for (int row = 0; row < list.Count(); ++row) {
      const TLocalItem& item = list.At(row);
      // RowOf must map each row's name back to its own row; the message reads a mismatch as a row
      // out of sort order.
      ASSERT_EQ(list.RowOf(item.Name), row) << "out of order in round " << round;
      ASSERT_EQ(item.Size, expected.at(item.Name)) << "update lost in round " << round;
      if (row > 0) {
        // No folder may follow a file.
        ASSERT_FALSE(item.IsDirectory && !list.At(row - 1).IsDirectory);
      }
    }
  }
  // At least one reorder, and at least one move or change, must have been told over the run, so
  // those observer calls were exercised.
  EXPECT_GT(shadow.Reorders, 0);
  EXPECT_GT(shadow.Moves + shadow.Changes, 0);
}

}  // namespace
}  // namespace kaminex
