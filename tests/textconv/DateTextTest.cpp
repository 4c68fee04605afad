#include "textconv/DateText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kaminex {
namespace {

struct TParts {
  int y, mo, d, h, mi, s;
  bool operator==(const TParts&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TParts& p) {
  return os << p.y << "/" << p.mo << "/" << p.d << " " << p.h << ":" << p.mi << ":" << p.s;
}

TParts Decode(TDateTime d) {
  TParts p{};
  DecodeDateTime(d, p.y, p.mo, p.d, p.h, p.mi, p.s);
  return p;
}

TDateTime Encode(int y, int mo, int d, int h, int mi, int s = 0) {
  TDateTime v = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, v));
  return v;
}

TEST(DateTextTest, ReadsTheFormsOfListings) {
  struct Case {
    std::string text;
    TParts want;
  } cases[] = {
      {"2024/2/29", {2024, 2, 29, 0, 0, 0}},
      {"2024/02/29 23:59", {2024, 2, 29, 23, 59, 0}},
      {"1998/12/31 ", {1998, 12, 31, 0, 0, 0}},        // year with an empty time
      {"00/01/23 03:15PM", {2000, 1, 23, 15, 15, 0}},  // DOS listing, current century
      {"99/1/2 12:00AM", {1999, 1, 2, 0, 0, 0}},       // more than 50 years ahead: last century
      {"74/1/2 12:30 pm", {2074, 1, 2, 12, 30, 0}},
      {"75/1/2 12:30 pm", {1975, 1, 2, 12, 30, 0}},
      {"2023/1/5 PM 3:15", {2023, 1, 5, 15, 15, 0}},
      {"12/3 14:05", {2024, 12, 3, 14, 5, 0}},  // month/day of the current year
      {"  2023/1/5/  14:03", {2023, 1, 5, 14, 3, 0}},
      {"2023/01/05 12:00:07", {2023, 1, 5, 12, 0, 7}},
      {"2023/1/5 7", {2023, 1, 5, 7, 0, 0}},
      {"0099/1/1", {99, 1, 1, 0, 0, 0}},  // four digits are taken as written
      {"2000/2/29 0:00", {2000, 2, 29, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsDateText(c.text, 2024)) << c.text;
    const TDateRead read = ReadDateText(c.text, 2024);
    EXPECT_FALSE(read.notRead) << c.text;
    EXPECT_EQ(Decode(read.value), c.want) << c.text;
  }
}

TEST(DateTextTest, RejectsWhatIsNoDate) {
  const char* const cases[] = {
      "",
      "   ",
      "2023/2/29",  // no leap day
      "1900/2/29",  // century without leap day
      "2023/13/1",
      "13/1",  // month 13 of the current year
      "2023/4/31",
      "2023/1/0",
      "0000/1/1",
      "2023/5 14:03",  // a listing whose month word was unknown
      "2023/1/5 24:00",
      "2023/1/5 12:60",
      "2023/1/5 12:00:60",
      "2023/1/5 13:00PM",
      "2023/1/5 0:30AM",
      "2023/1/5 14:03x",
      "2023/1/5 14:03.5",
      "2023/1/5 :03",
      "2023/1/5 14:",
      "2023/1/5 AM",
      "2023-01-05",
      "2023/1/5 PM 3:15 PM",
      "99999999999/1/1",
      "12345/1/1",
      "2023//1/5",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(IsDateText(text, 2024)) << text;
    const TDateRead read = ReadDateText(text, 2024);
    EXPECT_TRUE(read.notRead) << text;
    EXPECT_LT(std::fabs(read.value - NowDateTime()), 1.0 / 1440) << text;  // the present moment
  }
}

TEST(DateTextTest, AMinuteIsOneFourteenFortiethOfADay) {
  const TDateTime a = ReadDateText("2024/1/1 23:59", 2024).value;
  const TDateTime b = ReadDateText("2024/1/2 00:00", 2024).value;
  EXPECT_NEAR(b - a, 1.0 / 1440, 1e-9);
}

TEST(DateTextTest, Formats) {
  const TDateTime d = Encode(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", d), "2024/03/05 07:08");
  EXPECT_EQ(FormatDateTime("yyyy/m/d hh:nn", d), "2024/3/5 07:08");
  EXPECT_EQ(FormatDateTime("yyyy/m/d hh:nn:ss", d), "2024/3/5 07:08:09");
  EXPECT_EQ(FormatDateTime("yyyy", d), "2024");
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", Encode(5, 12, 31, 23, 59)), "0005/12/31 23:59");
}

TEST(DateTextTest, DisplayDate) {
  struct Case {
    std::string text;
    int minutes;
    std::string want;
  } cases[] = {
      {"2024/3/5 10:30", 0, "2024/3/5 10:30"},
      {"2024/03/05 00:00", 0, "2024/3/5"},  // midnight shows the date alone
      {"1998/12/31 ", 0, "1998/12/31"},
      {"2024/3/5 09:00", 540, "2024/3/5"},        // host nine hours ahead
      {"2024/3/1 00:30", 60, "2024/2/29 23:30"},  // back over a leap day
      {"2024/12/31 23:59", -1, "2025/1/1"},
      {"2024/3/5 10:30:59", 0, "2024/3/5 10:30"},
      {"", 0, ""},
      {"2023/2/29 10:00", 0, ""},  // unreadable: empty, not the present moment
  };
  for (const Case& c : cases)
    EXPECT_EQ(DisplayDate(c.text, c.minutes), c.want) << c.text;
}

TEST(DateTextTest, ShiftDateComparesOnWholeMinutes) {
  // Update limit 1 minute: a remote file 1 minute later than the local one is not newer,
  // 2 minutes later is. The shifted value must equal the encoded one exactly.
  const TDateTime local = Encode(2024, 6, 1, 12, 0);
  TDateTime shifted = 0;
  ASSERT_TRUE(ShiftDate("2024/6/1 12:01", 0, true, 1, shifted));
  EXPECT_EQ(shifted, local);
  EXPECT_FALSE(shifted > local);
  ASSERT_TRUE(ShiftDate("2024/6/1 12:02", 0, true, 1, shifted));
  EXPECT_TRUE(shifted > local);
  // Upload side: the limit is added.
  ASSERT_TRUE(ShiftDate("2024/6/1 11:59", 0, false, 1, shifted));
  EXPECT_EQ(shifted, local);
  // Time offset and a negative limit together, across midnight.
  ASSERT_TRUE(ShiftDate("2024/6/2 00:30", 540, true, -1, shifted));
  EXPECT_EQ(shifted, Encode(2024, 6, 1, 15, 31));

  // Before 1899-12-30 the day fraction counts the other way; a minute back is still earlier.
  ASSERT_TRUE(ShiftDate("1899/12/29 00:00", 0, true, 1, shifted));
  EXPECT_EQ(shifted, Encode(1899, 12, 28, 23, 59));
  ASSERT_TRUE(ShiftDate("1899/12/29 12:00", 0, false, 1, shifted));
  EXPECT_EQ(shifted, Encode(1899, 12, 29, 12, 1));

  shifted = 42;
  EXPECT_FALSE(ShiftDate("", 0, true, 1, shifted));
  EXPECT_FALSE(ShiftDate("2023/2/29 10:00", 0, true, 1, shifted));
  EXPECT_FALSE(ShiftDate("0001/1/1 00:00", 0, true, 1, shifted));  // before the year 1
  EXPECT_EQ(shifted, 42);
}

}  // namespace
}  // namespace kaminex
