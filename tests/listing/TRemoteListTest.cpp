/*
 * Checks how the file pane's list fills from a tree node, filters, sorts and formats its entries,
 * and that it never holds on to entries the tree has let go. A fixture loads rows into the root of
 * a fresh tree and fills the list from that root. Each test then sorts or refills and reads the
 * names back in display order. The lifetime tests change or destroy the tree behind a filled list
 * and expect the list to be empty, with no node, instead of pointing at freed entries.
 */
#include "listing/TRemoteList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "listing/TRemoteTree.h"

namespace kaminex {
namespace {

// One test entry; kind is the raw entry kind, and the gathering tests put kinds 1 and 2 in front
// with the directories.
struct Row {
  const char* name;
  int kind;
  const char* size;
  const char* date;
  const char* ext;
};

class RemoteList : public ::testing::Test {
 protected:
  // Resets the tree first, so each call starts from a root that holds only these rows, in the
  // given order.
  void Load(std::initializer_list<Row> rows) {
    tree.Reset("h");
    TremoteFileList listing;
    for (const Row& r : rows) {
      TremoteFileTexts t;
      t.Name = r.name;
      t.Size = r.size;
      t.Date = r.date;
      t.Ext = r.ext;
      listing.emplace_back(t, r.kind);
    }
    tree.SetEntries(tree.Root(), listing);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.Count(); ++i)
      names.emplace_back(list.Entry(i).Name());
    return names;
  }
  // Refills from the root whenever the options change; the list keeps the sort it was given
  // before, and the gathering test relies on that.
  void Show(const std::string& filter = "*") {
    list.Fill(tree.Root(), filter, options, TNameCodec());
  }

  TRemoteTree tree;
  TRemoteList list;
  TRemoteListOptions options;
};

TEST_F(RemoteList, SortKeysOfEachColumn) {
  Load({{"b10", 0, "10", "2001/1/1 10:00", "txt"},
        {"a9", 0, "9", "2003/1/1", ""},
        {"c", 0, "1234567890123", "", "bin"},
        {"dir", 1, "4096", "2002/5/5 12:00", ""}});
  // Without gathering, the directory sorts among the files, so each column's key alone decides
  // where it goes.
  options.GatherDir = false;
  const struct {
    TRemoteColumn column;
    int direction;
    std::vector<std::string> expected;
  } cases[] = {
      {TRemoteColumn::Name, 1, {"a9", "b10", "c", "dir"}},
      {TRemoteColumn::Name, -1, {"dir", "c", "b10", "a9"}},
      // 9 before 10 (padded), the 13-digit size unpadded after them all.
      {TRemoteColumn::Size, 1, {"a9", "b10", "dir", "c"}},
      // An empty date counts as now: last.
      {TRemoteColumn::Date, 1, {"b10", "dir", "a9", "c"}},
      // A file without extension sorts with a blank key, before any extension; a directory's
      // empty key before that.
      {TRemoteColumn::Type, 1, {"dir", "a9", "c", "b10"}},
  };
  Show();
  for (const auto& c : cases) {
    list.Sort(static_cast<int>(c.column), c.direction);
    EXPECT_EQ(Names(), c.expected) << static_cast<int>(c.column) << " " << c.direction;
  }
}

TEST_F(RemoteList, DirectoriesStayGatheredWhateverTheDirection) {
  Load({{"b", 0, "1", "", ""}, {"z", 1, "", "", ""}, {"a", 2, "", "", ""}, {"c", 0, "1", "", ""}});
  Show();
  // Name, descending: z and a stay in front as the gathered group, and each group is reversed
  // within itself.
  list.Sort(0, -1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"z", "a", "c", "b"}));
  // The refill keeps the descending order; only the two groups trade places.
  options.GatherMode = 1;  // files first
  Show();
  EXPECT_EQ(Names(), (std::vector<std::string>{"c", "b", "z", "a"}));
}

TEST_F(RemoteList, HiddenNamesAndFilterLeaveDirectoriesShown) {
  Load({{".profile", 0, "1", "", ""},
        {".cache", 1, "", "", ""},
        {"a.txt", 0, "1", "", "txt"},
        {"b.bin", 0, "1", "", "bin"},
        {"l.txt", 2, "", "", ""},
        {"sub", 1, "", "", ""}});
  options.HideDot = true;
  // The dot rule hides .profile and .cache, and the filter drops b.bin. The gathered ones come
  // first, by name: l.txt, sub, then a.txt.
  Show("*.txt");
  EXPECT_EQ(Names(), (std::vector<std::string>{"l.txt", "sub", "a.txt"}));
  EXPECT_TRUE(list.HasDirectory());
  options.HideDot = false;
  Show();
  EXPECT_EQ(list.Count(), 6u);
  // With all six shown, the order is .cache, l.txt, sub, .profile, a.txt, b.bin, so a.txt sits at
  // index 4, one before the end; the search ignores case.
  EXPECT_EQ(list.FindName("A.TXT"), static_cast<int>(list.Count()) - 2);
}

TEST_F(RemoteList, ColumnTexts) {
  Load({{"d", 1, "4096", "2000/1/2 03:00", ""}, {"f", 0, "12", "2000/1/2 00:00", "txt"}});
  // 540 minutes are taken off each shown time: 2000/1/2 03:00 less nine hours is 2000/1/1 18:00;
  // index 0 is the directory, gathered first.
  options.TimeDiffMinutes = 540;
  Show();
  EXPECT_EQ(list.Text(0, TRemoteColumn::Size), "<dir>");
  EXPECT_EQ(list.Text(0, TRemoteColumn::Date), "2000/1/1 18:00");
  options.TimeDiffMinutes = 0;
  Show();
  EXPECT_EQ(list.Text(1, TRemoteColumn::Date), "2000/1/2");  // midnight: the date alone
  EXPECT_EQ(list.Text(1, TRemoteColumn::Size), "12");
  EXPECT_EQ(list.Text(1, TRemoteColumn::Type), "txt");
}

TEST_F(RemoteList, NamesShowInTheServersCodeAndLinksWithTheirTarget) {
  tree.Reset("h");
  TremoteFileTexts t;
  t.Name = "\xc6\xfc\xcb\xdc";  // 日本 in EUC-JP
  t.LinkTo = "../\xc6\xfc";
  tree.SetEntries(tree.Root(), {TremoteFileData(t, rkLink)});
  // The codec decodes only what is shown, and the link column appends the decoded target after an
  // arrow.
  list.Fill(tree.Root(), "*", options, TNameCodec(TNameCode::Euc));
  EXPECT_EQ(list.DisplayName(0), "日本");
  EXPECT_EQ(list.Text(0, TRemoteColumn::Name), "日本 -> ../日");
  EXPECT_EQ(list.Entry(0).Name(), "\xc6\xfc\xcb\xdc");  // the bytes stay
}

// Whatever frees or replaces the entries a list shows empties the list first: reading it
// afterwards (a sort, as the pane does before it fills again) never touches a freed entry.
TEST(RemoteListLifetime, EmptiedBeforeTheTreeLetsItsEntriesGo) {
  auto listing = [](std::initializer_list<const char*> names) {
    TremoteFileList entries;
    for (const char* name : names) {
      TremoteFileTexts t;
      t.Name = name;
      entries.emplace_back(t);
    }
    return entries;
  };
  const struct {
    const char* change;
    std::function<void(TRemoteTree&, TRemoteNode& shown)> apply;
  } cases[] = {
      {"listed again", [&](TRemoteTree& t, TRemoteNode& n) { t.SetEntries(n, listing({"x"})); }},
      {"entries freed", [](TRemoteTree& t, TRemoteNode& n) { t.FreeEntries(n); }},
      {"node deleted", [](TRemoteTree& t, TRemoteNode& n) { t.DeleteNode(n); }},
      {"parent's children deleted",
       [](TRemoteTree& t, TRemoteNode& n) { t.DeleteChildren(*n.Parent->Parent); }},
      {"tree reset", [](TRemoteTree& t, TRemoteNode&) { t.Reset("h"); }},
      {"parent listed without it",
       [&](TRemoteTree& t, TRemoteNode& n) {
         // Listing /pub again without sub lets the merge drop sub's node, and the shown entries go
         // with it.
         TRemoteNode& parent = *n.Parent;
         t.SetEntries(parent, listing({"other"}));
         t.MergeListing(parent);
       }},
  };
  for (const auto& c : cases) {
    TRemoteTree tree;
    tree.Reset("h");
    // Each case builds a fresh tree: /pub lists sub and keep, keep also gets a node, and sub, the
    // shown node, lists three entries.
    TRemoteNode& shown = tree.EnsurePathNodes("/pub/sub");
    tree.SetEntries(*shown.Parent, listing({"sub", "keep"}));
    tree.AddChild(*shown.Parent, "keep");
    tree.SetEntries(shown, listing({"b", "a", "c"}));
    TRemoteList list;
    list.Fill(shown, "*", {}, TNameCodec());
    ASSERT_EQ(list.Count(), 3u);
    c.apply(tree, shown);
    EXPECT_EQ(list.Count(), 0u) << c.change;
    EXPECT_EQ(list.Node(), nullptr) << c.change;
    // Sorting and searching the emptied list must still work and find nothing.
    list.Sort(static_cast<int>(TRemoteColumn::Name), -1);
    EXPECT_EQ(list.FindName("a"), -1) << c.change;
  }
}

// Either side may go first; the one left behind never reaches the other.
TEST(RemoteListLifetime, ListAndTreeOutliveEachOther) {
  TremoteFileTexts t;
  t.Name = "a";
  auto tree = std::make_unique<TRemoteTree>();
  tree->Reset("h");
  tree->SetEntries(tree->Root(), {TremoteFileData(t)});
  {
    // Destroyed while the tree lives, so the tree must not reach this list later.
    TRemoteList gone;
    gone.Fill(tree->Root(), "*", {}, TNameCodec());
  }
  TRemoteList first, second;
  first.Fill(tree->Root(), "*", {}, TNameCodec());
  second.Fill(tree->Root(), "*", {}, TNameCodec());
  first.Fill(tree->Root(), "*", {}, TNameCodec());  // filled again: one registration
  // Listing the root again empties both lists that showed it, the twice-filled one as well as the
  // other.
  tree->SetEntries(tree->Root(), {TremoteFileData(t), TremoteFileData(t)});
  EXPECT_EQ(first.Count() + second.Count(), 0u);
  first.Fill(tree->Root(), "*", {}, TNameCodec());
  ASSERT_EQ(first.Count(), 2u);
  // Destroying the tree empties the list that still showed it; clearing the list afterwards must
  // not reach the destroyed tree.
  tree.reset();
  EXPECT_EQ(first.Count(), 0u);
  first.Clear();
}

}  // namespace
}  // namespace kaminex
