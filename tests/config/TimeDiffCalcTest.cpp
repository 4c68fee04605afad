#include "config/TimeDiffCalc.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, t));
  return t;
}

class TimeDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(dir.File("Data.TXT"), "x");
    ASSERT_TRUE(SetFileModTime(dir.File("Data.TXT"), At(2024, 3, 5, 9, 0, 0)));
    ForceDirectories(dir.File("data.txt.d"));
  }
  test::TempDir dir;
};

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
    const TTimeDiffResult r = ComputeTimeDiff("data.txt", true, c.date, dir.Path(), -540);
    ASSERT_TRUE(r.computed) << c.date;
    EXPECT_EQ(r.minutes, c.minutes) << c.date;
    EXPECT_EQ(r.text, std::string("\x83\x8A\x83\x82\x81[\x83g\x91\xA4\x81"
                                  "F ") +
                          c.date +
                          "\r\n\x83\x8D\x81[\x83J\x83\x8B\x91\xA4\x81"
                          "F 2024/3/5 09:00:00\r\n"
                          "\x8Cv\x8EZ\x8C\x8B\x89\xCA: " +
                          c.result +
                          " \x95\xAA\r\n"
                          "\x8C\xBB\x8D\xDD\x82\xCC\x90\xDD\x92\xE8\x81"
                          "F -540 \x95\xAA\r\n")
        << c.date;
  }
}

TEST_F(TimeDiffTest, MidnightLosesItsTime) {
  ASSERT_TRUE(SetFileModTime(dir.File("Data.TXT"), At(2024, 3, 5, 0, 0, 0)));
  const TTimeDiffResult r = ComputeTimeDiff("DATA.txt", true, "2024/3/5 1:00", dir.Path(), 0);
  EXPECT_NE(r.text.find("\x91\xA4\x81"
                        "F 2024/3/5\r\n"),
            std::string::npos);
  EXPECT_EQ(r.minutes, 60);
}

TEST_F(TimeDiffTest, ReasonsWhenItCannotCompute) {
  const std::string select =
      "\x8A\xEE\x8F\x80\x82\xC9\x82\xB7\x82\xE9\x83\x8A\x83\x82\x81[\x83g\x83t\x83@\x83"
      "C\x83\x8B\x82\xF0\x91I\x91\xF0\x82\xB5\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
  EXPECT_EQ(ComputeTimeDiff("data.txt", false, "2024/3/5", dir.Path(), 0).text, select);
  EXPECT_EQ(ComputeTimeDiff("data.txt", true, "", dir.Path(), 0).text, select);
  // A folder of that name is no local file.
  const TTimeDiffResult none = ComputeTimeDiff("data.txt.d", true, "2024/3/5", dir.Path(), 0);
  EXPECT_FALSE(none.computed);
  EXPECT_EQ(none.text,
            "data.txt.d \x82\xC6\x93\xAF\x82\xB6\x96\xBC\x91O\x82\xCC\x83\x8D\x81[\x83J"
            "\x83\x8B\x83t\x83@\x83"
            "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1");
  EXPECT_EQ(ComputeTimeDiff("data.txt", true, "not a date", dir.Path(), 0).text,
            "\x93\xFA\x95t\x82\xAA\x8E\xE6\x93\xBE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");
}

}  // namespace
}  // namespace kaminex
