#include "textconv/MbString.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

constexpr TTextCode U = TTextCode::Utf8;
constexpr TTextCode S = TTextCode::Sjis;

// UTF-8 characters of 2, 3 and 4 bytes.
const std::string kE = "\xC3\xA9";              // é
const std::string kHyoU = "\xE8\xA1\xA8";       // 表
const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600
// Shift_JIS: 表 is 95 5C (second byte "\"), ア is 83 41 (second byte "A"), ャ is 83 61.
const std::string kHyo = "\x95\x5C";
const std::string kA = "\x83\x41";
const std::string kYa = "\x83\x61";

const char* Name(TTextCode code) {
  return code == U ? "utf8" : "sjis";
}

TEST(MbStringTest, CaseFoldingChangesOnlySingleByteLetters) {
  struct Case {
    TTextCode code;
    std::string in, lower, upper;
  } cases[] = {
      {U,
       "\xC3\x80"
       "Bc",
       "\xC3\x80"
       "bc",
       "\xC3\x80"
       "BC"},  // À stays, only ASCII folds
      {U, kHyoU + "aZ" + kSmile, kHyoU + "az" + kSmile, kHyoU + "AZ" + kSmile},
      // An invalid byte is a character of its own: the "A" after it is a letter.
      {U,
       "\x83"
       "A",
       "\x83"
       "a",
       "\x83"
       "A"},
      {U,
       "\xFF"
       "x\x80",
       "\xFF"
       "x\x80",
       "\xFF"
       "X\x80"},
      // The same bytes in Shift_JIS are ア, whose second byte must not change.
      {S, kA + "BC", kA + "bc", kA + "BC"},
      {S, kYa + "bc", kYa + "bc", kYa + "BC"},
      {S, "a\x83", "a\x83", "A\x83"},  // a lead byte at the end stands alone
      {S,
       "\x83"
       "A\x83",
       "\x83"
       "A\x83",
       "\x83"
       "A\x83"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LowerAscii(c.in, c.code), c.lower) << Name(c.code) << " " << c.in;
    EXPECT_EQ(UpperAscii(c.in, c.code), c.upper) << Name(c.code) << " " << c.in;
  }
}

TEST(MbStringTest, LengthCountsCharactersAndEachInvalidByte) {
  struct Case {
    TTextCode code;
    std::string s;
    int length;
  } cases[] = {
      {U, "", 0},
      {U, "a" + kE + kHyoU + kSmile, 4},
      {U, "\xFF\x80", 2},
      {U, "a\xF0\x9F\x98", 4},     // a 4-byte character cut short: three lone bytes
      {U, kHyoU + "\xA8", 2},      // a stray continuation byte after a character
      {U, "\xC0\xAF", 2},          // overlong "/"
      {U, "\xED\xA0\x80", 3},      // surrogate
      {U, "\xF4\x90\x80\x80", 4},  // above U+10FFFF
      {U, kHyo + "b", 3},          // Shift_JIS bytes read as UTF-8: 95, "\", b
      {S, "a" + kHyo + "b", 3},
      {S, "a\x95", 2},  // dangling lead byte
      {S, "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MbLength(c.s, c.code), c.length) << Name(c.code) << " " << c.s;
}

TEST(MbStringTest, CopyLeftRightTakeWholeCharacters) {
  struct Case {
    TTextCode code;
    std::string s;
    int start, count;
    std::string want;
  } cases[] = {
      {U, "a" + kE + kHyoU + kSmile + "b", 2, 1, kE},
      {U, "a" + kE + kHyoU + kSmile + "b", 3, 2, kHyoU + kSmile},
      {U, "a" + kE + kHyoU + kSmile + "b", 4, 99, kSmile + "b"},
      {U, "a" + kE + kHyoU + kSmile + "b", 6, 1, ""},
      {U, "a" + kE + kHyoU + kSmile + "b", 0, 2, "a" + kE},
      {U, "x\xFF" + kHyoU, 2, 1, "\xFF"},
      {U, "x\xFF" + kHyoU, 3, 1, kHyoU},
      {U, "\xE8\xA1x", 2, 1, "\xA1"},  // a cut-short character: each byte on its own
      {S, "a" + kHyo + "b", 2, 1, kHyo},
      {S, "a" + kHyo + "b", 1, 2, "a" + kHyo},
      {S, "a" + kHyo + "b", 2, 99, kHyo + "b"},
      {S, "a" + kHyo + "b", 3, 1, "b"},
      {S, "a" + kHyo + "b", 4, 1, ""},
      {S, "a" + kHyo + "b", 2, 0, ""},
      {S, "a" + kHyo + "b", 0, 1, "a"},
      {S, "a" + kHyo + "b", 2, -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MbCopy(c.s, c.start, c.count, c.code), c.want)
        << Name(c.code) << " " << c.start << "," << c.count;

  const std::string u = kE + kHyoU + kSmile;
  EXPECT_EQ(MbLeft(u, 2), kE + kHyoU);
  EXPECT_EQ(MbRight(u, 2), kHyoU + kSmile);
  EXPECT_EQ(MbLeft(u, 4), "");
  EXPECT_EQ(MbRight(u, 4), "");
  const std::string s = "a" + kHyo + "b";
  EXPECT_EQ(MbLeft(s, 2, S), "a" + kHyo);
  EXPECT_EQ(MbRight(s, 2, S), kHyo + "b");
  EXPECT_EQ(MbRight(s, 2, U), "\\b");  // as UTF-8 the same bytes are 95, "\", b
  EXPECT_EQ(MbRight(s, 4, S), "");
}

TEST(MbStringTest, PosNeverMatchesPartOfACharacter) {
  struct Case {
    TTextCode code;
    std::string s, t;
    int first, last;
  } cases[] = {
      {U, kHyoU + "\\", "\xA8", 0, 0},  // last byte of 表
      {U, kE + kE, "\xA9\xC3", 0, 0},   // straddles two characters
      {U, kSmile + "x" + kSmile, kSmile, 1, 3},
      {U, "\xE8\xA1-", "\xA1", 2, 2},  // an invalid byte is a character itself
      {U, kHyo + "\\", "\\", 2, 3},    // in UTF-8 every 5C is a backslash
      {U, "a/" + kHyoU + "/c", "/", 2, 4},
      {S, kHyo + "\\", "\\", 2, 2},  // not the second byte of 表
      {S, kA, "A", 0, 0},            // ア does not contain "A"
      {S, "x" + kA + "A", "A", 3, 3},
      {S, kHyo, "\x95", 0, 0},  // half a character is not an occurrence
      {S, kHyo + "/" + kHyo + "/", kHyo + "/", 1, 3},
      {U, "abc", "", 0, 0},
      {S, "ab", "abc", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MbPos(c.s, c.t, c.code), c.first) << Name(c.code) << " " << c.s << " / " << c.t;
    EXPECT_EQ(MbLastPos(c.s, c.t, c.code), c.last) << Name(c.code) << " " << c.s << " / " << c.t;
  }
}

TEST(MbStringTest, ReplaceDeleteInsertByCharacter) {
  struct Case {
    TTextCode code;
    std::string s;
    int at, count;
    std::string t, want, returned;
  } cases[] = {
      {U, "a" + kHyoU + "b", 2, 1, "XY", "aXYb", "aXYb"},
      {U, kSmile + kSmile, 2, 1, "", kSmile, kSmile},
      {U, "a" + kHyoU + "b", 4, 0, "!", "a" + kHyoU + "b!", "a" + kHyoU + "b!"},
      {U, "a" + kHyoU + "b", 5, 0, "!", "a" + kHyoU + "b", ""},
      {U, "\xFF" + kE, 2, 1, "e",
       "\xFF"
       "e",
       "\xFF"
       "e"},
      {S, "a" + kHyo + "b", 2, 1, "XY", "aXYb", "aXYb"},
      {S, "a" + kHyo + "b", 1, 99, "", "", ""},
      {S, "a" + kHyo + "b", 4, 0, "!", "a" + kHyo + "b!", "a" + kHyo + "b!"},  // appends
      {S, "a" + kHyo + "b", 5, 0, "!", "a" + kHyo + "b", ""},                  // refused
      {S, "a" + kHyo + "b", 0, 1, "!", "a" + kHyo + "b", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    EXPECT_EQ(MbReplace(s, c.at, c.count, c.t, c.code), c.returned) << Name(c.code) << c.at;
    EXPECT_EQ(s, c.want) << Name(c.code) << " " << c.at;
  }
  std::string s = kHyo + kA + "z";
  EXPECT_EQ(MbDelete(s, 2, 1, S), kHyo + "z");
  EXPECT_EQ(MbInsert(s, 2, kA, S), kHyo + kA + "z");
  std::string u = kHyoU + kSmile + "z";
  EXPECT_EQ(MbDelete(u, 2, 1), kHyoU + "z");
  EXPECT_EQ(MbInsert(u, 2, kE), kHyoU + kE + "z");
}

TEST(MbStringTest, CuttingTokensAndWords) {
  struct Case {
    TTextCode code;
    std::string s, delim, token, rest;
  } cases[] = {
      {S, kHyo + "\\a\\b", "\\", kHyo, "a\\b"},      // the "\" inside 表 is skipped
      {U, kHyo + "\\a\\b", "\\", "\x95", "\\a\\b"},  // as UTF-8 the first 5C is a backslash
      {U, kHyoU + "\\a", "\\", kHyoU, "a"},
      {U, kHyoU + "x", "\xA8", kHyoU + "x", ""},  // part of a character: no occurrence
      {U, "abc", "", "abc", "abc"},
      {U, "abc", "/", "abc", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.s;
    EXPECT_EQ(MbCutToken(s, c.delim, c.code), c.token) << Name(c.code) << " " << c.s;
    EXPECT_EQ(s, c.rest) << Name(c.code) << " " << c.s;
  }
  std::string bytes = kHyo + "\\a";
  EXPECT_EQ(CutToken(bytes, "\\"), "\x95");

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

TEST(MbStringTest, FitBytesCutsAtACharacterBoundary) {
  struct Case {
    TTextCode code;
    std::string s;
    std::size_t max;
    std::string want;
  } cases[] = {
      {U, "a" + kHyoU, 4, "a" + kHyoU},
      {U, "a" + kHyoU, 3, "a"},
      {U, "a" + kHyoU, 2, "a"},
      {U, kSmile, 3, ""},
      {U, "\xFF\xFF\xFF", 2, "\xFF\xFF"},  // invalid bytes may be cut between
      {U, "ab", 0, ""},
      {S, "a" + kHyo, 2, "a"},
      {S, "a" + kHyo + "b", 3, "a" + kHyo},
      {S, "ab\x95", 3, "ab\x95"},  // fits whole: nothing to cut
      {S, "ab\x95", 2, "ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MbFitBytes(c.s, c.max, c.code), c.want) << Name(c.code) << " " << c.s << " " << c.max;
}

// Which rules walk a server's names. The UTF-8 rules keep every ASCII byte whole, which the
// Shift_JIS rules would not for EUC (む is A4 E0, and E0 is a Shift_JIS lead byte).
TEST(MbStringTest, TextCodeOfEachNameCode) {
  EXPECT_EQ(TextCodeOfNameCode(TNameCode::None), S);
  EXPECT_EQ(TextCodeOfNameCode(TNameCode::Samba), S);
  EXPECT_EQ(TextCodeOfNameCode(TNameCode::Utf8), U);
  EXPECT_EQ(TextCodeOfNameCode(TNameCode::Euc), U);
  EXPECT_EQ(TextCodeOfNameCode(TNameCode::Jis), U);
  const std::string eucMu = "\xA4\xE0";
  EXPECT_EQ(MbPos(eucMu + "\\x", "\\", TextCodeOfNameCode(TNameCode::Euc)), 3);
  EXPECT_EQ(MbPos(kHyo + "\\x", "\\", TextCodeOfNameCode(TNameCode::None)), 2);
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
