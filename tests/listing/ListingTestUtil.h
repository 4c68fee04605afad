#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "listing/ListingParser.h"
#include "listing/TremoteFileData.h"
#include "platform/DateTime.h"

namespace kaminex::testing {

// "Kind|Name|Size|Date|Attr|Owner|Group|Ext|LinkTo": one line per entry, so that a failing
// case shows every field at once.
inline std::string Describe(const TremoteFileData& e) {
  std::string s = std::to_string(e.Kind);
  for (TremoteField f : {rfName, rfSize, rfDate, rfAttr, rfOwner, rfGroup, rfExt, rfLinkTo}) {
    s += '|';
    s += e.Get(f);
  }
  return s;
}

inline std::vector<std::string> Describe(const TremoteFileList& list) {
  std::vector<std::string> out;
  for (const auto& e : list)
    out.push_back(Describe(e));
  return out;
}

inline TDateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
  TDateTime t = 0;
  TryEncodeDateTime(y, mo, d, h, mi, 0, t);
  return t;
}

// The clock of a parse at the moment now, today being in currentYear.
inline TListingClock ClockFor(int currentYear, TDateTime now) {
  return TListingClock{currentYear, YearGuessLimitFrom(now)};
}

inline std::vector<std::string> ParseToLines(std::string_view listing, const TListingClock& clock) {
  TremoteFileList entries;
  ParseListing(listing, clock, entries);
  return Describe(entries);
}

}  // namespace kaminex::testing
