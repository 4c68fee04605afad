/*
 * Supplies the remote list's default column items and two helpers over lvHostColumnProp items,
 * each of whose texts begins with its display position.
 */
#include "config/TAppOptionsRec.h"

#include <algorithm>

namespace kaminex {

const std::array<const char*, 7> kDefaultHostColumnProp = {"0,1,123", "1,1,68", "2,1,105", "3,1,73",
                                                           "4,0,50",  "5,0,50", "6,0,50"};

TStringList EffectiveHostColumnProp(const TStringList& items) {
  if (items.size() >= kDefaultHostColumnProp.size()) return items;
  return TStringList(kDefaultHostColumnProp.begin(), kDefaultHostColumnProp.end());
}

void MoveFirstColumnToFront(TStringList& items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    if (!items[i].empty() && items[i][0] == '0') {
      // Rotating the range up to i+1 puts item i first and moves items 0 to i-1 on by one place;
      // for i = 3, A B C D E becomes D A B C E.
      std::rotate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                  items.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return;
    }
  }
}

}  // namespace kaminex
