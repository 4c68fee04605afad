#include "app/cli/TProgressBar.h"

#include <gtest/gtest.h>

namespace kaminex::cli {
namespace {

TEST(TProgressBarTest, Line) {
  constexpr std::int64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
  const struct {
    const char* label;
    std::int64_t bytes, total;
    double seconds;
    int width;
    const char* line;
  } cases[] = {
      {"a.bin", 512 * KiB, MiB, 1.0, 80, "a.bin   50%  512.0 KiB / 1.0 MiB  512.0 KiB/s  0:01"},
      {"a.bin", 0, 0, 0.0, 80, "a.bin  100%  0 B / 0 B"},
      // Unknown size: no percent, no time left.
      {"a.bin", 3 * MiB, -1, 2.0, 80, "a.bin  3.0 MiB  1.5 MiB/s"},
      // Beyond 4 GiB, and a server that sends more than it announced.
      {"big.iso", 5 * GiB, 10 * GiB, 10.0, 80,
       "big.iso   50%  5.0 GiB / 10.0 GiB  512.0 MiB/s  0:10"},
      {"x", 2 * MiB, MiB, 1.0, 80, "x  100%  2.0 MiB / 1.0 MiB  2.0 MiB/s"},
      {"slow", 1, 3600 * 2 + 1, 1.0, 80, "slow    0%  1 B / 7.0 KiB  1 B/s  2:00:00"},
      // A long name is cut to the columns left, full-width characters taking two, never
      // inside a character.
      {"日本語のとても長いファイル名.txt", 0, 10, 0.0, 30, "日本語のと    0%  0 B / 10 B"},
      {"abcdefghijklmnopqrstuvwxyz", 0, 10, 0.0, 30, "abcdefghijk    0%  0 B / 10 B"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TProgressBar::Line(c.label, c.bytes, c.total, c.seconds, c.width), c.line)
        << c.label << " " << c.bytes;
}

}  // namespace
}  // namespace kaminex::cli
