/*
 * Reads the listing parser's date texts into TDateTime values, shifts them by whole seconds on the
 * calendar and formats them back. ParseDateText reads the date with a TDateScanner, ScanClock
 * reads the optional time, and TryEncodeDateTime turns the parts into a value. ReadDateText,
 * IsDateText, DisplayDate and ShiftDate all start from ParseDateText; the last two then shift
 * through AddSeconds.
 */
#include "textconv/DateText.h"

#include <cstdint>
#include <optional>

namespace kaminex {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

struct TClock {
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class TDateScanner {
 public:
  explicit TDateScanner(std::string_view s) : s_(s) {}

  void SkipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ')
      ++pos_;
  }
  bool AtEnd() const { return pos_ >= s_.size(); }
  bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  // Lets the parser tell a year-first "y/m/d" from "m/d" followed by the optional lone slash.
  bool PeekDigitAfter(char c) const {
    return Peek(c) && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' && s_[pos_ + 1] <= '9';
  }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  // A decimal number of at most 9 digits (more cannot be a valid date part anyway).
  bool Number(int& value, int& digits) {
    value = 0;
    digits = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      if (++digits > 9) return false;
      value = value * 10 + (s_[pos_] - '0');
      ++pos_;
    }
    return digits > 0;
  }
  // 0 none, 1 "AM", 2 "PM" (letters in either case).
  int AmPm() {
    if (pos_ + 1 >= s_.size()) return 0;
    const char a = static_cast<char>(s_[pos_] | 0x20);
    const char m = static_cast<char>(s_[pos_ + 1] | 0x20);
    if (m != 'm' || (a != 'a' && a != 'p')) return 0;
    pos_ += 2;
    return a == 'a' ? 1 : 2;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool ScanClock(TDateScanner& scan, TClock& clock) {
  // AM or PM may come before the number or after it. A second marker after a leading one is not
  // read, so the text does not end there and the clock fails.
  int amPm = scan.AmPm();
  scan.SkipBlanks();
  int digits = 0;
  if (!scan.Number(clock.hour, digits)) return false;
  if (scan.Take(':')) {
    if (!scan.Number(clock.minute, digits)) return false;
    if (scan.Take(':') && !scan.Number(clock.second, digits)) return false;
  }
  scan.SkipBlanks();
  if (amPm == 0) {
    amPm = scan.AmPm();
    scan.SkipBlanks();
  }
  if (!scan.AtEnd()) return false;
  // With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM becomes 12, 3 PM becomes 15.
  if (amPm != 0) {
    if (clock.hour < 1 || clock.hour > 12) return false;
    if (clock.hour == 12) clock.hour = 0;
    if (amPm == 2) clock.hour += 12;
  }
  return true;
}

// A short year lies in the current century unless that puts it more than 50 years ahead:
// then it is the century before, so a DOS listing's "97" is 1997, not a date far in the
// future that would make every old file look newer than its copy.
int TwoDigitYear(int digits, int currentYear) {
  // With currentYear 2010, 97 gives 2097, more than 2060, so 1997; 45 gives 2045 and stays.
  const int year = currentYear / 100 * 100 + digits;
  return year > currentYear + 50 ? year - 100 : year;
}

std::optional<TDateTime> ParseDateText(std::string_view s, int currentYear) {
  TDateScanner scan(s);
  scan.SkipBlanks();
  int first = 0, second = 0, third = 0;
  int firstDigits = 0, digits = 0;
  if (!scan.Number(first, firstDigits) || !scan.Take('/') || !scan.Number(second, digits))
    return std::nullopt;
  int year = currentYear, month = first, day = second;
  // A third number makes the first one the year and shifts month and day along. A first of at most
  // two digits is a short year, so "97/1/2" reads year 1997 when currentYear is 2010.
  if (scan.PeekDigitAfter('/')) {
    scan.Take('/');
    if (!scan.Number(third, digits)) return std::nullopt;
    year = firstDigits <= 2 ? TwoDigitYear(first, currentYear) : first;
    month = second;
    day = third;
  }
  scan.Take('/');
  scan.SkipBlanks();
  TClock clock;
  if (!scan.AtEnd() && !ScanClock(scan, clock)) return std::nullopt;
  TDateTime value = 0;
  if (!TryEncodeDateTime(year, month, day, clock.hour, clock.minute, clock.second, value))
    return std::nullopt;
  return value;
}

int CurrentYear() {
  int y, mo, d, h, mi, s;
  DecodeDateTime(NowDateTime(), y, mo, d, h, mi, s);
  return y;
}

// Moves d by whole seconds on the calendar. The value is rebuilt the way TryEncodeDateTime
// builds it, so a shifted time equals a time encoded directly (minute comparisons stay exact),
// and days before 1899-12-30, whose fraction counts the other way, move the right way too.
std::optional<TDateTime> AddSeconds(TDateTime d, std::int64_t delta) {
  int y, mo, day, h, mi, s;
  DecodeDateTime(d, y, mo, day, h, mi, s);
  TDateTime midnight = 0, first = 0, last = 0;
  if (!TryEncodeDateTime(y, mo, day, 0, 0, 0, midnight)) return std::nullopt;
  TryEncodeDateTime(1, 1, 1, 0, 0, 0, first);
  TryEncodeDateTime(9999, 12, 31, 0, 0, 0, last);
  // Counts seconds from day 0 of the encoding: midnight's whole day number times 86400, plus the
  // clock time, plus delta.
  const std::int64_t total =
      static_cast<std::int64_t>(midnight) * kSecondsPerDay + (h * 3600 + mi * 60 + s) + delta;
  std::int64_t days = total / kSecondsPerDay;
  std::int64_t secondsOfDay = total % kSecondsPerDay;
  // Division truncates toward zero, so a negative total needs flooring. A total of -3600 gives
  // days 0 and -3600 seconds, corrected to day -1 at 82800 seconds.
  if (secondsOfDay < 0) {
    secondsOfDay += kSecondsPerDay;
    --days;
  }
  // Days outside the encoded range of the years 1 to 9999 have no calendar date, so the shift
  // fails instead.
  if (days < static_cast<std::int64_t>(first) || days > static_cast<std::int64_t>(last))
    return std::nullopt;
  const double fraction = static_cast<double>(secondsOfDay) / kSecondsPerDay;
  return days >= 0 ? days + fraction : days - fraction;
}

// Left-pads with zeros to width; a longer number stays whole and is not cut.
std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

bool IsDateText(std::string_view s) {
  return IsDateText(s, CurrentYear());
}

bool IsDateText(std::string_view s, int currentYear) {
  return ParseDateText(s, currentYear).has_value();
}

TDateRead ReadDateText(std::string_view s) {
  return ReadDateText(s, CurrentYear());
}

TDateRead ReadDateText(std::string_view s, int currentYear) {
  TDateRead read;
  if (const std::optional<TDateTime> value = ParseDateText(s, currentYear)) {
    read.value = *value;
    read.notRead = false;
  } else {
    // An unreadable text still yields a usable value, the present moment, with notRead left true
    // to mark it.
    read.value = NowDateTime();
  }
  return read;
}

std::string FormatDateTime(std::string_view pattern, TDateTime d) {
  int y, mo, day, h, mi, s;
  DecodeDateTime(d, y, mo, day, h, mi, s);
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    // Pattern letters match in either case. A run of one letter is one field, and any other run is
    // copied unchanged.
    const char c = static_cast<char>(pattern[i] | 0x20);
    std::size_t run = 1;
    while (i + run < pattern.size() && static_cast<char>(pattern[i + run] | 0x20) == c)
      ++run;
    // Runs of two or more pad to two digits. A year run of three or more gives four digits, while
    // y or yy give the last two.
    const int width = run >= 2 ? 2 : 1;
    switch (c) {
      case 'y':
        out += run >= 3 ? Padded(y, 4) : Padded(y % 100, 2);
        break;
      case 'm':
        out += Padded(mo, width);
        break;
      case 'd':
        out += Padded(day, width);
        break;
      case 'h':
        out += Padded(h, width);
        break;
      case 'n':
        out += Padded(mi, width);
        break;
      case 's':
        out += Padded(s, width);
        break;
      default:
        out.append(pattern.substr(i, run));
        break;
    }
    i += run;
  }
  return out;
}

std::string DisplayDate(std::string_view s, int minutes) {
  const std::optional<TDateTime> read = ParseDateText(s, CurrentYear());
  if (!read) return "";
  const std::optional<TDateTime> shown =
      AddSeconds(*read, -static_cast<std::int64_t>(minutes) * 60);
  if (!shown) return "";
  std::string text = FormatDateTime("yyyy/m/d hh:nn", *shown);
  // The time is the last six characters, a blank and hh:nn, so midnight drops them: minutes 540 on
  // a 09:00 text leaves only the date.
  if (text.find("00:00") != std::string::npos) text.resize(text.size() - 6);
  return text;
}

bool ShiftDate(std::string_view s, int minutes, bool earlier, int updateLimitMinutes,
               TDateTime& result) {
  const std::optional<TDateTime> read = ParseDateText(s, CurrentYear());
  if (!read) return false;
  const std::int64_t limit = static_cast<std::int64_t>(updateLimitMinutes) * 60;
  // Example: minutes 540 and an update limit of 5 with earlier set give -32400 - 300 = -32700
  // seconds.
  const std::int64_t delta = -static_cast<std::int64_t>(minutes) * 60 + (earlier ? -limit : limit);
  const std::optional<TDateTime> shifted = AddSeconds(*read, delta);
  if (!shifted) return false;
  result = *shifted;
  return true;
}

}  // namespace kaminex
