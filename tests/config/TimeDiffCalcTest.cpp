/*
 * Tests ComputeTimeDiff, which looks up a local file with the same name as a remote one, compares
 * its modification time with the remote date text, and returns the difference in minutes with a
 * four-line report, or a reason text when it cannot compute. The fixture makes a file Data.TXT
 * dated 2024/3/5 9:00 and a folder data.txt.d, so the tests also cover name case and a folder that
 * must not match.
 */
#include "config/TimeDiffCalc.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

// If the date is invalid the test records a failure and 0 is returned, so the later checks still
// run.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, t));
  return t;
}

class TimeDiffTest : public ::testing::Test {
 protected:
  // The file name's case differs from the "data.txt" the tests ask for, so every lookup also
  // exercises the case-insensitive match.
  void SetUp() override {
    test::WriteBytes(dir.File("Data.TXT"), "x");
    ASSERT_TRUE(SetFileModTime(dir.File("Data.TXT"), At(2024, 3, 5, 9, 0, 0)));
    ForceDirectories(dir.File("data.txt.d"));
  }
  test::TempDir dir;
};

// Local time is 9:00, so "10:30" gives 90 and "8:15" gives -45. "2024/3/6 10:30:45" also gives 90,
// not 1530, because the day and seconds are dropped.
TEST_F(TimeDiffTest, FourLinesWithTheComputedMinutes) {
  const struct {
    const char* date;
    int minutes;
    const char* result;
  } cases[] = {
      {"2024/3/5 10:30", 90, "90"},
      {"2024/3/6 10:30:45", 90, "90"},  // whole days and seconds dropped
      {"2024/3/5 8:15", -45, "-45"},
      {"2024/3/5 09:00", 0, "0"},
  };
  for (const auto& c : cases) {
    // -540 is only echoed back on the report's last line; it plays no part in the computed
    // minutes.
    const TTimeDiffResult r = ComputeTimeDiff("data.txt", true, c.date, dir.Path(), -540);
    ASSERT_TRUE(r.computed) << c.date;
    EXPECT_EQ(r.minutes, c.minutes) << c.date;
    EXPECT_EQ(r.text, std::string("リモート側： ") + c.date +
                          "\r\nローカル側： 2024/3/5 09:00:00\r\n"
                          "計算結果: " +
                          c.result + " 分\r\n現在の設定： -540 分\r\n")
        << c.date;
  }
}

// A local time of exactly midnight is printed as the date alone, and the minutes still count from
// 0:00: 1:00 gives 60.
TEST_F(TimeDiffTest, MidnightLosesItsTime) {
  ASSERT_TRUE(SetFileModTime(dir.File("Data.TXT"), At(2024, 3, 5, 0, 0, 0)));
  const TTimeDiffResult r = ComputeTimeDiff("DATA.txt", true, "2024/3/5 1:00", dir.Path(), 0);
  EXPECT_NE(r.text.find("側： 2024/3/5\r\n"), std::string::npos);
  EXPECT_EQ(r.minutes, 60);
}

// Both an unselected remote file and an empty date give the same select prompt, before any file
// lookup.
TEST_F(TimeDiffTest, ReasonsWhenItCannotCompute) {
  const std::string select = "基準にするリモートファイルを選択してください";
  EXPECT_EQ(ComputeTimeDiff("data.txt", false, "2024/3/5", dir.Path(), 0).text, select);
  EXPECT_EQ(ComputeTimeDiff("data.txt", true, "", dir.Path(), 0).text, select);
  // A folder of that name is no local file.
  const TTimeDiffResult none = ComputeTimeDiff("data.txt.d", true, "2024/3/5", dir.Path(), 0);
  EXPECT_FALSE(none.computed);
  EXPECT_EQ(none.text, "data.txt.d と同じ名前のローカルファイルがありません");
  // A name of another code is shown escaped.
  EXPECT_EQ(ComputeTimeDiff("caf\xE9", true, "2024/3/5", dir.Path(), 0).text,
            "caf\\xE9 と同じ名前のローカルファイルがありません");
  // An unparseable date is only detected after the local file was found.
  EXPECT_EQ(ComputeTimeDiff("data.txt", true, "not a date", dir.Path(), 0).text,
            "日付が取得できません");
}

// Names match letter for letter without regard to ASCII case; other characters as they are.
TEST_F(TimeDiffTest, JapaneseNamesMatchTheirLocalFile) {
  // ASCII 'a' against 'A' matches without regard to case, but the full-width letter in the second
  // call is not ASCII and matches nothing.
  test::WriteBytes(dir.File("日本A.txt"), "x");
  ASSERT_TRUE(SetFileModTime(dir.File("日本A.txt"), At(2024, 3, 5, 9, 0, 0)));
  EXPECT_EQ(ComputeTimeDiff("日本a.TXT", true, "2024/3/5 9:30", dir.Path(), 0).minutes, 30);
  EXPECT_FALSE(ComputeTimeDiff("日本ａ.txt", true, "2024/3/5 9:30", dir.Path(), 0).computed);
}

}  // namespace
}  // namespace kaminex
