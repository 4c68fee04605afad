// The go-to dialog's path list and the stored form of history lists.
#include "config/HistoryLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

using TList = std::vector<std::string>;

// AddGotoHistory ignores an empty path, compares paths byte for byte, moves a repeated path to the
// front while removing every older copy, and caps the list at kGotoHistoryItems.
TEST(HistoryListsTest, GotoHistoryKeepsFifteenDistinctPathsNewestFirst) {
  const struct {
    const char* what;
    TList before;
    const char* path;
    TList after;
  } cases[] = {
      {"the first path", {}, "/pub", {"/pub"}},
      {"an empty path changes nothing", {"/pub"}, "", {"/pub"}},
      {"the newest path again changes nothing", {"/pub", "/a"}, "/pub", {"/pub", "/a"}},
      {"an older path comes to the front once",
       {"/a", "/pub", "/b", "/pub"},
       "/pub",
       {"/pub", "/a", "/b"}},
      {"paths differing in case are two", {"/Pub"}, "/pub", {"/pub", "/Pub"}},
      {"blanks are part of the path", {"/pub"}, "/pub ", {"/pub ", "/pub"}},
  };
  for (const auto& c : cases) {
    TList list = c.before;
    AddGotoHistory(list, c.path);
    EXPECT_EQ(list, c.after) << c.what;
  }
  TList list;
  // Sixteen pushes into a list capped at fifteen: the oldest path, /d1, drops off the end.
  for (int i = 1; i <= 16; ++i)
    AddGotoHistory(list, "/d" + std::to_string(i));
  ASSERT_EQ(list.size(), kGotoHistoryItems);
  EXPECT_EQ(list.front(), "/d16");
  EXPECT_EQ(list.back(), "/d2");  // the sixteenth path pushed out the first
}

// GotoTarget keeps an absolute path, appends a relative one to the current folder and resolves
// "..", returns the current folder for empty input, and treats an empty current folder as the
// root.
TEST(HistoryListsTest, GotoTargetJoinsRelativePathsToTheCurrentFolder) {
  const struct {
    const char* current;
    const char* typed;
    const char* target;
  } cases[] = {
      {"/home/u", "/pub/linux", "/pub/linux"},
      {"/home/u", "src", "/home/u/src"},
      {"/home/u", "../v/src", "/home/v/src"},
      {"/home/u", "", "/home/u"},
      {"/", "pub", "/pub"},
      {"", "pub", "/pub"},
      {"/\x93\xfa", "\x96\x7b", "/\x93\xfa/\x96\x7b"},  // server bytes stay as they are
  };
  for (const auto& c : cases)
    EXPECT_EQ(GotoTarget(c.current, c.typed), c.target) << c.current << " + " << c.typed;
}

TEST(HistoryListsTest, DamagedGotoListLoadsWhatItCanAndIsRewrittenWhole) {
  test::TempDir dir;
  TIniGT ini;
  ini.SetDefaultDir(TDefaultDir::ddNone);
  ini.SetFileName(dir.File("Kaminex.ini"));
  std::string items;
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    if (i == 1)
      items += "Histories.1=｢｣\r\n";
    else if (i == 3)
      items += "Histories.3=/\xff\xfe\r\n";  // by hand, another code
    else
      items += "Histories." + n + "=｢/p" + n + "｣\r\n";
  }
  // The loader does not trust the huge count: it skips the empty item 1 and cuts the rest to
  // kGotoHistoryItems, so indexes 0, 1, 2 and 14 hold items 0, 2, 3 and 15.
  test::WriteBytes(
      dir.File("Kaminex.ini"),
      "[Version]\r\nIniVersion=164\r\n[Gotos]\r\nHistories.Count=0x7fffffff\r\n" + items);
  const TList loaded = LoadGotoHistory(ini);
  ASSERT_EQ(loaded.size(), kGotoHistoryItems);  // the empty item skipped, the rest cut
  EXPECT_EQ(loaded[0], "/p0");
  EXPECT_EQ(loaded[1], "/p2");
  // Item 3 has no ｢｣ around it and still loads as its raw bytes.
  EXPECT_EQ(loaded[2], "/\xff\xfe");
  EXPECT_EQ(loaded[14], "/p15");

  // The item with a line break cannot be stored and is dropped; saving rewrites the whole list, so
  // the old Histories.19 key is gone.
  SaveGotoHistory(ini, {"/a", "two\nlines", "/\xff\xfe"});
  EXPECT_EQ(LoadGotoHistory(ini), (TList{"/a", "/\xff\xfe"}));
  EXPECT_EQ(test::ReadBytes(dir.File("Kaminex.ini")).find("Histories.19"), std::string::npos);
}

TEST(HistoryListsTest, StorableItemsAreThoseTheFileGivesBackUnchanged) {
  EXPECT_TRUE(IsStorableHistoryItem(""));
  EXPECT_TRUE(IsStorableHistoryItem(" \"quoted\" ｢x｣ \xff"));
  // 2041 bytes is the longest item that can be stored, and an item with a CR, LF or NUL byte can
  // never be stored.
  EXPECT_TRUE(IsStorableHistoryItem(std::string(2041, 'x')));
  EXPECT_FALSE(IsStorableHistoryItem(std::string(2042, 'x')));
  EXPECT_FALSE(IsStorableHistoryItem("a\rb"));
  EXPECT_FALSE(IsStorableHistoryItem("a\nb"));
  EXPECT_FALSE(IsStorableHistoryItem(std::string("a\0b", 3)));

  // What is called storable comes back as it went in, at the edge of the length too.
  test::TempDir dir;
  TIniGT ini;
  ini.SetDefaultDir(TDefaultDir::ddNone);
  ini.SetFileName(dir.File("Kaminex.ini"));
  // Quotes and ｢｣ inside or around an item survive the round trip exactly.
  const TList items = {" \"quoted\" ｢x｣ \xff", std::string(2041, 'x'), "\"\"", "｢｣"};
  SaveHistoryList(ini, "Gotos", "Histories", items);
  TList back;
  ini.ReadStrings("Gotos", "Histories", back);
  EXPECT_EQ(back, items);
}

}  // namespace
}  // namespace kaminex
