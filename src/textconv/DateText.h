#pragma once

#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace kaminex {

// Date texts "y/m/d" with an optional " h:n" or " h:n:s", as the listing parser writes them.
bool IsDateText(std::string_view s);
struct TDateRead {
  TDateTime value = 0;
  bool notRead = true;  // "" or an invalid text: value is the present moment
};
TDateRead ReadDateText(std::string_view s);
// Formats with the patterns "yyyy/mm/dd hh:nn", "yyyy/m/d hh:nn", "yyyy/m/d hh:nn:ss", "yyyy".
std::string FormatDateTime(std::string_view pattern, TDateTime d);
std::string DisplayDate(std::string_view s, int minutes);
// Returns false (and leaves result) for an invalid s.
bool ShiftDate(std::string_view s, int minutes, bool earlier, int updateLimitMinutes,
               TDateTime& result);

}  // namespace kaminex
