/*
 * Checks the remote file entry: its defaults, that each field can be set and read back without
 * disturbing the others, and building an entry from a set of texts. It also covers copying lists
 * of entries and finding an entry by name. Sizes are stored as text, so values past 32 bits keep
 * every digit.
 */
#include "listing/TremoteFileData.h"

#include <gtest/gtest.h>

#include <string>

namespace kaminex {
namespace {

constexpr TremoteField kAllFields[] = {rfName,  rfSize, rfDate,   rfAttr,     rfOwner,
                                       rfGroup, rfExt,  rfLinkTo, rfTypeName, rfDispName};

TEST(TremoteFileData, Defaults) {
  const TremoteFileData e;
  // The size reads as the unknown-size text until one is set; every other field starts empty.
  EXPECT_EQ(e.Size(), "2147483647");
  for (TremoteField f : kAllFields) {
    if (f != rfSize) {
      EXPECT_EQ(e.Get(f), "") << int(f);
    }
  }
  EXPECT_EQ(e.Kind, rkFile);
  EXPECT_EQ(e.IconIndex, -1);
  EXPECT_FALSE(e.Prepared);
}

TEST(TremoteFileData, SettersChangeOnlyTheirField) {
  // Every field gets a text of its own length, set in an order that grows and shrinks the
  // fields before and after each other.
  TremoteFileData e;
  // Holds what each field should read, indexed by field; only the size starts non-empty.
  std::string expected[rfFieldCount];
  expected[rfSize] = UnknownSize;
  const TremoteField order[] = {rfDispName, rfName,     rfGroup, rfSize,  rfLinkTo,
                                rfDate,     rfTypeName, rfExt,   rfOwner, rfAttr};
  // round runs from 0 to 29 over three passes of ten fields, so each field's length changes from
  // pass to pass, anywhere from 0 to 39.
  int round = 0;
  for (int pass = 0; pass < 3; ++pass) {
    for (TremoteField f : order) {
      // Long enough in some passes to leave the small-string buffer.
      expected[f] = std::string((f * 7 + pass * 13 + round++) % 40, static_cast<char>('a' + f));
      e.Set(f, expected[f]);
      // After each set, every field is checked, so a set that shifts or overwrites a neighbouring
      // field fails here.
      for (TremoteField g : kAllFields)
        ASSERT_EQ(e.Get(g), expected[g]) << int(f) << "/" << int(g);
    }
  }
  // Clearing the name leaves the size as the last pass set it.
  e.SetName("");
  EXPECT_EQ(e.Name(), "");
  EXPECT_EQ(e.Size(), expected[rfSize]);
}

TEST(TremoteFileData, BuiltFromTexts) {
  const TremoteFileData e(
      {.Name = "a.tar.gz", .Size = "3221225472", .Ext = "tar.gz", .LinkTo = "x", .DispName = "d"},
      rkLink);
  EXPECT_EQ(e.Name(), "a.tar.gz");
  // 3221225472 is beyond a signed 32-bit int and comes back unchanged.
  EXPECT_EQ(e.Size(), "3221225472");
  EXPECT_EQ(e.Date(), "");
  EXPECT_EQ(e.Ext(), "tar.gz");
  EXPECT_EQ(e.LinkTo(), "x");
  EXPECT_EQ(e.TypeName(), "");
  EXPECT_EQ(e.DispName(), "d");
  EXPECT_EQ(e.Kind, rkLink);
}

TEST(TremoteFileData, CopiesAreIndependent) {
  TremoteFileList from;
  from.emplace_back(TremoteFileTexts{.Name = "a", .Size = "1"});
  from.emplace_back(TremoteFileTexts{.Name = "a-much-longer-name-than-the-small-buffer"},
                    rkDirectory);
  from[1].IconIndex = 4;
  from[1].Prepared = true;
  TremoteFileList to;
  to.emplace_back(TremoteFileTexts{.Name = "kept"});

  // Returns the number of entries copied and appends them after what the target list already held.
  EXPECT_EQ(CopyRemoteEntries(from, to), 2u);
  ASSERT_EQ(to.size(), 3u);
  EXPECT_EQ(to[0].Name(), "kept");
  EXPECT_EQ(to[1], from[0]);
  EXPECT_EQ(to[2], from[1]);  // every field, pane fields included

  to[2].SetName("changed");
  // The copies outlive the freed source list and keep their own names.
  FreeRemoteEntries(from);
  EXPECT_TRUE(from.empty());
  EXPECT_EQ(to[1].Name(), "a");
  EXPECT_EQ(to[2].Name(), "changed");

  // A list appended to itself gets each entry once more.
  EXPECT_EQ(CopyRemoteEntries(to, to), 3u);
  // Only the three entries present at the start are copied, so the last new entry is a copy of the
  // renamed one.
  ASSERT_EQ(to.size(), 6u);
  EXPECT_EQ(to[5].Name(), "changed");
}

TEST(TremoteFileData, FindIsExactAndFirst) {
  TremoteFileList list;
  list.emplace_back(TremoteFileTexts{.Name = "Readme", .Size = "1"});
  list.emplace_back(TremoteFileTexts{.Name = "readme", .Size = "2"});
  list.emplace_back(TremoteFileTexts{.Name = "readme", .Size = "3"});
  ASSERT_NE(FindRemoteEntry(list, "readme"), nullptr);
  // Two entries are named readme, and the first, size 2, is returned; Readme does not match.
  EXPECT_EQ(FindRemoteEntry(list, "readme")->Size(), "2");
  EXPECT_EQ(FindRemoteEntry(list, "README"), nullptr);
  EXPECT_EQ(FindRemoteEntry(list, "readm"), nullptr);
  EXPECT_EQ(FindRemoteEntry(TremoteFileList{}, "readme"), nullptr);
}

}  // namespace
}  // namespace kaminex
