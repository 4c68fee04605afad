#include "textconv/MbString.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

// 表 is 95 5C (second byte "\"), ア is 83 41 (second byte "A"), ャ is 83 61 (second byte "a").
const std::string kHyo = "\x95\x5C";
const std::string kA = "\x83\x41";
const std::string kYa = "\x83\x61";

TEST(MbStringTest, CaseFoldingLeavesSecondBytesAlone) {
  EXPECT_EQ(LowerAscii(kA + "BC"), kA + "bc");
  EXPECT_EQ(UpperAscii(kYa + "bc"), kYa + "BC");
  // A lead byte at the very end is a character by itself; the byte before it still folds.
  EXPECT_EQ(UpperAscii("a\x83"), "A\x83");
  EXPECT_EQ(LowerAscii("\x83"
                       "A"
                       "\x83"),
            "\x83"
            "A"
            "\x83");
}

TEST(MbStringTest, LengthCopyLeftRightCountCharacters) {
  const std::string s = "a" + kHyo + "b";
  EXPECT_EQ(MbLength(""), 0);
  EXPECT_EQ(MbLength(s), 3);
  EXPECT_EQ(MbLength("a\x95"), 2);  // dangling lead byte
  struct Case {
    int start, count;
    std::string want;
  } cases[] = {
      {2, 1, kHyo}, {1, 2, "a" + kHyo}, {2, 99, kHyo + "b"}, {3, 1, "b"},
      {4, 1, ""},   {2, 0, ""},         {0, 1, "a"},         {2, -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MbCopy(s, c.start, c.count), c.want) << c.start << "," << c.count;
  EXPECT_EQ(MbLeft(s, 2), "a" + kHyo);
  EXPECT_EQ(MbRight(s, 2), kHyo + "b");
  EXPECT_EQ(MbLeft(s, 4), "");
  EXPECT_EQ(MbRight(s, 4), "");
}

TEST(MbStringTest, PosNeverMatchesHalfACharacter) {
  struct Case {
    std::string s, t;
    int first, last;
  } cases[] = {
      {kHyo + "\\", "\\", 2, 2},  // not the second byte of 表
      {kA, "A", 0, 0},            // ア does not contain "A"
      {"x" + kA + "A", "A", 3, 3},
      {kHyo, "\x95", 0, 0},  // half a character is not an occurrence
      {"a/b/c", "/", 2, 4},
      {kHyo + "/" + kHyo + "/", kHyo + "/", 1, 3},
      {"abc", "", 0, 0},
      {"ab", "abc", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MbPos(c.s, c.t), c.first) << c.s << " / " << c.t;
    EXPECT_EQ(MbLastPos(c.s, c.t), c.last) << c.s << " / " << c.t;
  }
}

TEST(MbStringTest, ReplaceDeleteInsertByCharacter) {
  struct Case {
    int at, count;
    std::string t, want, returned;
  } cases[] = {
      {2, 1, "XY", "aXYb", "aXYb"},
      {1, 99, "", "", ""},
      {4, 0, "!", "a" + kHyo + "b!", "a" + kHyo + "b!"},  // one past the end appends
      {5, 0, "!", "a" + kHyo + "b", ""},                  // further is refused
      {0, 1, "!", "a" + kHyo + "b", ""},
  };
  for (const Case& c : cases) {
    std::string s = "a" + kHyo + "b";
    EXPECT_EQ(MbReplace(s, c.at, c.count, c.t), c.returned) << c.at;
    EXPECT_EQ(s, c.want) << c.at;
  }
  std::string s = kHyo + kA + "z";
  EXPECT_EQ(MbDelete(s, 2, 1), kHyo + "z");
  EXPECT_EQ(MbInsert(s, 2, kA), kHyo + kA + "z");
}

TEST(MbStringTest, CuttingTokensAndWords) {
  // The delimiter "\" inside 表 is skipped by MbCutToken but not by the byte-wise CutToken.
  std::string s = kHyo + "\\a\\b";
  EXPECT_EQ(MbCutToken(s, "\\"), kHyo);
  EXPECT_EQ(s, "a\\b");
  std::string bytes = kHyo + "\\a";
  EXPECT_EQ(CutToken(bytes, "\\"), "\x95");

  std::string none = "abc";
  EXPECT_EQ(MbCutToken(none, ""), "abc");
  EXPECT_EQ(none, "abc");
  EXPECT_EQ(MbCutToken(none, "/"), "abc");
  EXPECT_EQ(none, "");

  std::string path = "/usr//lib";
  EXPECT_EQ(CutToken(path, "/"), "");
  EXPECT_EQ(CutToken(path, "/"), "usr");
  EXPECT_EQ(CutToken(path, "/"), "");
  EXPECT_EQ(CutToken(path, "/"), "lib");
  EXPECT_EQ(path, "");

  std::string words = "  RETR   a b  ";
  EXPECT_EQ(CutFirstWord(words), "RETR");
  EXPECT_EQ(words, "a b  ");
  EXPECT_EQ(CutFirstWord(words), "a");
  EXPECT_EQ(CutFirstWord(words), "b");
  EXPECT_EQ(words, "");
  EXPECT_EQ(CutFirstWord(words), "");
}

TEST(MbStringTest, ByteTests) {
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("0123456789"));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits("-1"));
  EXPECT_FALSE(HasHighByte("plain ascii~\x7F"));
  EXPECT_TRUE(HasHighByte("a\x80"));
  EXPECT_EQ(ReplaceByte("a.b.c", '.', '_'), "a_b_c");
}

}  // namespace
}  // namespace kaminex
