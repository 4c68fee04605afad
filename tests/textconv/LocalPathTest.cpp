#include "textconv/LocalPath.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

const std::string kHyoU = "\xE8\xA1\xA8";  // 表 in UTF-8
const std::string kHyo = "\x95\x5C";       // 表 in Shift_JIS, second byte "\"

struct Case {
  std::string in, want;
};

// Local paths are file-system bytes: a 5C byte is always a backslash, and bytes that are not
// valid UTF-8 pass through untouched.
TEST(LocalPathTest, BackslashRoutines) {
  const Case trims[] = {
      {"C:\\dir\\\\", "C:\\dir"},
      {"\\\\", ""},
      {"", ""},
      {"C:\\" + kHyoU, "C:\\" + kHyoU},
      {kHyoU + "\\\\", kHyoU},
      {"\xE8\xA1\\", "\xE8\xA1"},  // a cut-short character keeps its bytes
      {kHyo, "\x95"},              // Shift_JIS bytes in a file name: 5C is a backslash here
  };
  for (const Case& c : trims)
    EXPECT_EQ(TrimTrailingBackslashes(c.in), c.want) << c.in;

  const Case slashes[] = {
      {"a\\" + kHyoU + "\\b", "a/" + kHyoU + "/b"},
      {"\\\\srv\\x", "//srv/x"},
      {"\xFF\\x\x80", "\xFF/x\x80"},
      {kHyo + "x", "\x95/x"},
  };
  for (const Case& c : slashes)
    EXPECT_EQ(BackslashToSlash(c.in), c.want) << c.in;
}

TEST(LocalPathTest, SlashRoutines) {
  const Case trims[] = {{"/", "/"}, {"///", "/"}, {"/a//", "/a"}, {"a", "a"}, {"", ""}};
  for (const Case& c : trims)
    EXPECT_EQ(TrimTrailingSlashes(c.in), c.want) << c.in;

  struct JoinCase {
    std::string dir, name, want;
  } joins[] = {
      {"/home/u", "a.txt", "/home/u/a.txt"},
      {"/home/u/", "a.txt", "/home/u/a.txt"},
      {"/home/u//", "/a.txt", "/home/u/a.txt"},
      {"/", "a", "/a"},
      {"", "a", "a"},
      {"/tmp", kHyoU, "/tmp/" + kHyoU},
      {"/tmp/\xFF", kHyo, "/tmp/\xFF/" + kHyo},  // invalid bytes kept as they are
  };
  for (const JoinCase& c : joins)
    EXPECT_EQ(JoinLocalPath(c.dir, c.name), c.want) << c.dir;
}

TEST(LocalPathTest, SplitExt) {
  struct ExtCase {
    std::string name, base, ext;
  } cases[] = {
      {"a.tar.gz", "a.tar", ".gz"},
      {"readme", "readme", ""},
      {".profile", ".profile", ""},
      {".a.b", ".a.b", ""},
      {"a.", "a", "."},
      {"", "", ""},
      {kHyoU + ".txt", kHyoU, ".txt"},
      {"x." + kHyoU, "x", "." + kHyoU},
      {"\xFF.\xFE", "\xFF", ".\xFE"},
  };
  for (const ExtCase& c : cases) {
    const TNameExt split = SplitExt(c.name);
    EXPECT_EQ(split.base, c.base) << c.name;
    EXPECT_EQ(split.ext, c.ext) << c.name;
  }
}

}  // namespace
}  // namespace kaminex
