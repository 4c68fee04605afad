#pragma once

#include <ctime>

namespace kaminex {

// The date-time of the design: days since 1899-12-30 with the time of day as fraction, so that
// adding 1/1440 adds one minute. Values are local time.
using TDateTime = double;

TDateTime DateTimeFromTimeT(std::time_t t);
std::time_t DateTimeToTimeT(TDateTime d);
TDateTime NowDateTime();
// Valid Gregorian dates only (year 1..9999); false leaves result untouched.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& result);
void DecodeDateTime(TDateTime d, int& year, int& month, int& day, int& hour, int& minute,
                    int& second);

}  // namespace kaminex
