/*
 * Converts between time_t, calendar fields and TDateTime values by way of days since 1970-01-01:
 * DaysFromCivil and CivilFromDays map civil dates to and from that count, and kUnixEpochDay shifts
 * it to TDateTime's day 0. Encoding validates every field first; decoding rounds to whole seconds.
 * Both conversions with time_t pass through local-time calendar fields.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cmath>

namespace kaminex {
namespace {

constexpr int kSecondsPerDay = 86400;
// Days from 1899-12-30 (day 0 of TDateTime) to 1970-01-01.
constexpr long kUnixEpochDay = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  // The year is counted from March here, so February and its leap day fall at the end of the
  // computation year.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<long>(yoe) + era * 400 + (m <= 2));
}

bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1..12; TryEncodeDateTime checks the month before its condition reaches this call.
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

TDateTime DateTimeFromTimeT(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  TDateTime result = 0;
  TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, result);
  return result;
}

std::time_t DateTimeToTimeT(TDateTime d) {
  int y, mo, day, h, mi, s;
  DecodeDateTime(d, y, mo, day, h, mi, s);
  std::tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = mo - 1;
  local.tm_mday = day;
  local.tm_hour = h;
  local.tm_min = mi;
  local.tm_sec = s;
  // -1 lets mktime work out whether daylight saving applied at that local time.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

TDateTime NowDateTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Milliseconds are added as a day fraction: 500 ms adds 500/86,400,000 of a day.
  return DateTimeFromTimeT(t) + static_cast<double>(ms) / (kSecondsPerDay * 1000.0);
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  const long days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDay;
  const double fraction =
      (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
  // Before day 0 the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
  result = days >= 0 ? days + fraction : days - fraction;
  return true;
}

void DecodeDateTime(TDateTime d, int& year, int& month, int& day, int& hour, int& minute,
                    int& second) {
  double whole = std::trunc(d);
  double fraction = std::fabs(d - whole);
  // Rounds to the nearest second; a fraction such as 0.9999999 rounds to 86400 seconds and
  // carries.
  long seconds = std::lround(fraction * kSecondsPerDay);
  if (seconds >= kSecondsPerDay) {  // rounding carried into the next day
    seconds -= kSecondsPerDay;
    // The carry moves away from zero because negative values keep the time as a positive fraction:
    // -1.9999999 becomes day -2 at 00:00.
    whole += d >= 0 ? 1 : -1;
  }
  CivilFromDays(static_cast<long>(whole) - kUnixEpochDay, year, month, day);
  hour = static_cast<int>(seconds / 3600);
  minute = static_cast<int>(seconds / 60 % 60);
  second = static_cast<int>(seconds % 60);
}

}  // namespace kaminex
