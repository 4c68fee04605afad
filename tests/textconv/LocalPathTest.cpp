#include "textconv/LocalPath.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

const std::string kHyo = "\x95\x5C";  // 表, second byte "\"

struct Case {
  std::string in, want;
};

TEST(LocalPathTest, BackslashRoutinesKeepSecondBytes) {
  const Case trims[] = {
      {"C:\\dir\\\\", "C:\\dir"},     {"\\\\", ""},     {"", ""},
      {"C:\\" + kHyo, "C:\\" + kHyo},  // ends in 表: unchanged
      {kHyo + "\\\\", kHyo},          {"\x95", "\x95"},
  };
  for (const Case& c : trims)
    EXPECT_EQ(TrimTrailingBackslashes(c.in), c.want) << c.in;
  EXPECT_EQ(BackslashToSlash("a\\" + kHyo + "\\b"), "a/" + kHyo + "/b");
  EXPECT_EQ(BackslashToSlash("\\\\srv\\x"), "//srv/x");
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
      {"/tmp", kHyo, "/tmp/" + kHyo},
  };
  for (const JoinCase& c : joins)
    EXPECT_EQ(JoinLocalPath(c.dir, c.name), c.want) << c.dir;
}

TEST(LocalPathTest, SplitExt) {
  struct ExtCase {
    std::string name, base, ext;
  } cases[] = {
      {"a.tar.gz", "a.tar", ".gz"},  {"readme", "readme", ""}, {".profile", ".profile", ""},
      {".a.b", ".a.b", ""},          {"a.", "a", "."},         {"", "", ""},
      {kHyo + ".txt", kHyo, ".txt"},
  };
  for (const ExtCase& c : cases) {
    const TNameExt split = SplitExt(c.name);
    EXPECT_EQ(split.base, c.base) << c.name;
    EXPECT_EQ(split.ext, c.ext) << c.name;
  }
}

}  // namespace
}  // namespace kaminex
