#pragma once

#include <array>
#include <vector>

#include "config/TAppOptionsRec.h"

namespace kaminex {

// One column of the remote list as lvHostColumnProp keeps it: "position,visible,width".
struct THostColumn {
  int Kind = 0;
  int Position = 0;
  bool Visible = true;
  int Width = 50;
  bool operator==(const THostColumn&) const = default;
};

// The seven columns by kind, from the stored items (the defaults when fewer than seven);
// a field that does not parse takes the default's value, the name column always stays
// visible at position 0.
std::array<THostColumn, 7> HostColumnsOf(const TStringList& items);
// The visible kinds in position order.
std::vector<int> VisibleHostColumns(const std::array<THostColumn, 7>& columns);
// The items to store: each column's "position,visible,width".
TStringList HostColumnItems(const std::array<THostColumn, 7>& columns);

}  // namespace kaminex
