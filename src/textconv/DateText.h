#pragma once

#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace kaminex {

// Date texts "y/m/d" with an optional " h:n" or " h:n:s", as the listing parser writes them.
// Optional blanks, "y/m/d" or "m/d" (the current year), an optional "/", then optionally a
// time "h", "h:n" or "h:n:s" with "AM"/"PM" before or after it. One- or two-digit years are in
// the current century, or the one before when that is more than 50 years ahead. The overloads with
// currentYear take it instead of today's year.
bool IsDateText(std::string_view s);
bool IsDateText(std::string_view s, int currentYear);
struct TDateRead {
  TDateTime value = 0;
  bool notRead = true;  // "" or an invalid text: value is the present moment
};
TDateRead ReadDateText(std::string_view s);
TDateRead ReadDateText(std::string_view s, int currentYear);
// Formats with the patterns "yyyy/mm/dd hh:nn", "yyyy/m/d hh:nn", "yyyy/m/d hh:nn:ss", "yyyy".
std::string FormatDateTime(std::string_view pattern, TDateTime d);
// s less the minutes as "yyyy/m/d hh:nn", without " 00:00" at midnight; "" for an empty or
// invalid s (never the present moment in place of an unreadable date).
std::string DisplayDate(std::string_view s, int minutes);
// s less the minutes, then less (earlier) or plus the update limit, in whole minutes on the
// calendar so that the result equals the directly encoded time. Returns false (and leaves
// result) for an invalid s or a result outside the years 1 to 9999.
bool ShiftDate(std::string_view s, int minutes, bool earlier, int updateLimitMinutes,
               TDateTime& result);

}  // namespace kaminex
