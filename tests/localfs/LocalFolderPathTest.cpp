/*
 * Checks the pure path functions of the local folder code. CleanLocalPath resolves a path against
 * a base folder, ParentFolderOf and LastNameOf split a path, and DisplayText escapes must undo
 * back to the exact original bytes.
 */
#include "localfs/LocalFolderPath.h"

#include <gtest/gtest.h>

#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

TEST(LocalFolderPath, CleansPathsAsTheTreeNamesThem) {
  struct Case {
    const char* path;
    const char* base;
    const char* clean;
  } cases[] = {
      {"/", "/x", "/"},
      {"/home/user/", "/x", "/home/user"},
      {"//home///user//", "/x", "/home/user"},
      {"/home/./user/../other", "/x", "/home/other"},
      {"/..", "/x", "/"},
      {"/../../etc", "/x", "/etc"},
      {"docs", "/home/user", "/home/user/docs"},
      {"../up", "/home/user", "/home/up"},
      {".", "/home/user", "/home/user"},
      {"", "/home/user", ""},
      {"/tmp/\xff\xfe/..\x82", "/x", "/tmp/\xff\xfe/..\x82"},  // bytes and "..x" stay names
  };
  // A relative path is joined to the base, and ".." at the root stays at "/". An empty path stays
  // empty rather than becoming the base.
  for (const Case& c : cases)
    EXPECT_EQ(CleanLocalPath(c.path, c.base), c.clean) << c.path << " from " << c.base;
}

TEST(LocalFolderPath, ParentAndLastName) {
  EXPECT_EQ(ParentFolderOf("/home/user"), "/home");
  EXPECT_EQ(ParentFolderOf("/home"), "/");
  EXPECT_EQ(ParentFolderOf("/"), "");
  EXPECT_EQ(LastNameOf("/home/user"), "user");
  EXPECT_EQ(LastNameOf("/"), "/");
}

TEST(LocalFolderPath, EscapesShownForInvalidBytesGiveTheBytesBack) {
  for (const std::string bytes : {"/tmp/\xff\xfe", "/tmp/\x82\xa0\x82\xa2.txt", "/a/\x01\x7f",
                                  "/tmp/東京", "/tmp/\xe6\x9d"}) {
    EXPECT_EQ(UndoDisplayEscapes(DisplayText(bytes)), bytes) << DisplayText(bytes);
  }
  // An escape cut short, as in "\x4", one with non-hex digits, and a trailing backslash are all
  // left as written.
  EXPECT_EQ(UndoDisplayEscapes("\\x4"), "\\x4");
  EXPECT_EQ(UndoDisplayEscapes("a\\xzz\\"), "a\\xzz\\");
}

}  // namespace
}  // namespace kaminex
