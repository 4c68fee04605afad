#include "textconv/RemotePath.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

struct Case {
  std::string in, want;
};

// Server names in their own bytes: Shift_JIS 表 and ソ end in 5C, which is no separator here,
// and bytes invalid in any code pass unchanged.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

TEST(RemotePathTest, Normalize) {
  const Case cases[] = {
      {"", "/"},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"////", "/"},
      {"a/", "a"},
      {"/a/b", "/a/b"},
      {"//" + kHyo + "//", "/" + kHyo},
      {"/\xFF/", "/\xFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeRemotePath(c.in), c.want) << c.in;
}

TEST(RemotePathTest, NameAndDirParts) {
  const Case names[] = {
      {"/a/b.txt", "b.txt"},
      {"/", ""},
      {"", ""},
      {"b.txt", "b.txt"},
      {"./a/b", "./a/b"},  // begins with "."
      {"/a/", ""},
      {"/" + kHyo + "/" + kSo, kSo},
  };
  for (const Case& c : names)
    EXPECT_EQ(RemoteNamePart(c.in), c.want) << c.in;
  const Case dirs[] = {
      {"/a", "/"},
      {"a", ""},
      {"/", "/"},
      {"", ""},
      {"/a/b/c", "/a/b"},
      {"a/b", "a"},
      {"/" + kHyo + "/" + kSo, "/" + kHyo},
      {kSo, ""},
  };
  for (const Case& c : dirs)
    EXPECT_EQ(RemoteDirPart(c.in), c.want) << c.in;
}

TEST(RemotePathTest, Join) {
  struct JoinCase {
    std::string base, rel, want;
  } cases[] = {
      {"/usr/local", "../share/doc", "/usr/share/doc"},
      {"/", "..", ""},      // nothing left
      {"/", "../x", "/x"},  // ".." at the root is ignored
      {"/", "../../x/..", ""},
      {"/a", "./b", "/a/./b"},            // "." is an ordinary component
      {"/a/b/c", "../../x/y", "/a/x/y"},  // later names overwrite the removed ones
      {"/a//b/", "c//d/", "/a/b/c/d"},
      {"", "dir", "/dir"},
      {"/home/u", "", "/home/u"},
      {"/a/b", "/c", "/a/b/c"},  // rel is always relative to base
      {"/" + kHyo, kSo + "/../\xFF", "/" + kHyo + "/\xFF"},
  };
  for (const JoinCase& c : cases)
    EXPECT_EQ(JoinRemotePath(c.base, c.rel), c.want) << c.base << " + " << c.rel;
}

}  // namespace
}  // namespace kaminex
