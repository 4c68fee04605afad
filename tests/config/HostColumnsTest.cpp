#include "config/HostColumns.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

TEST(HostColumns, StoredItemsDefaultsAndDamage) {
  const auto defaults = HostColumnsOf({});
  EXPECT_EQ(VisibleHostColumns(defaults), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(defaults[2].Width, 105);
  EXPECT_EQ(HostColumnItems(defaults)[4], "4,0,50");

  // Owner shown in front of size; a damaged item keeps the default's values; the name
  // column cannot be hidden or moved.
  const TStringList stored = {"3,0,200", "2,1,60", "x,y,z",    "4,1,70",
                              "5,0,50",  "1,1,80", "6,0,99999"};
  const auto columns = HostColumnsOf(stored);
  EXPECT_EQ(VisibleHostColumns(columns), (std::vector<int>{0, 5, 1, 2, 3}));
  EXPECT_EQ(columns[0].Width, 200);
  EXPECT_EQ(columns[2].Width, 105);
  EXPECT_EQ(columns[6].Width, 50);
  EXPECT_EQ(HostColumnsOf(HostColumnItems(columns)), columns);
}

}  // namespace
}  // namespace kaminex
