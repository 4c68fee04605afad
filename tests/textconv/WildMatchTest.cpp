#include "textconv/WildMatch.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

constexpr TTextCode U = TTextCode::Utf8;
constexpr TTextCode S = TTextCode::Sjis;

const std::string kA = "\x83\x41";    // ア in Shift_JIS, second byte "A"
const std::string kYa = "\x83\x61";   // ャ in Shift_JIS, second byte "a"
const std::string kHyo = "\x95\x5C";  // 表 in Shift_JIS, second byte "\"
const std::string kSo = "\x83\x5C";   // ソ in Shift_JIS, second byte "\"

const std::string kE = "\xC3\xA9";              // é
const std::string kEUpper = "\xC3\x89";         // É
const std::string kHyoU = "\xE8\xA1\xA8";       // 表
const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600

struct Case {
  std::string name, pattern;
  bool match;
};

void ExpectAll(const std::vector<Case>& cases, TTextCode code) {
  for (const Case& c : cases)
    EXPECT_EQ(WildMatch(c.name, c.pattern, code), c.match)
        << (code == U ? "utf8 " : "sjis ") << c.name << " ~ " << c.pattern;
}

// The rules on ASCII names hold alike in both codes.
TEST(WildMatchTest, Rules) {
  const std::vector<Case> cases = {
      // "*.*" and "????????.???" match every name; "**" and "*?" are one "*".
      {"readme", "*.*", true},
      {"a-very-long-name.html", "????????.???", true},
      {"abc", "a**c", true},
      {"abc", "a*?c", true},
      {"ac", "a*?c", true},
      {"", "*", true},
      // "*." : no dot, or the first dot is the last byte.
      {"readme", "*.", true},
      {"readme.", "*.", true},
      {"readme.txt", "*.", false},
      {"a.b.", "*.", false},
      {"", "*.", true},
      // Letters without regard to case, other bytes exactly.
      {"Index.HTML", "index.*", true},
      {"INDEX.HTM", "*.html", false},
      {"a_b", "A?B", true},
      // "?" is one character; trailing "?"s also fit an ended name, other leftovers do not.
      {"a", "a?", true},
      {"a", "a???", true},
      {"ab", "a", false},
      {"ab", "a?b?", false},
      {"a", "a?*", false},
      {"a", "a*x", false},
      {"", "?", true},
      {"", "", true},
      {"x", "", false},
      // "*" followed by a character: every place of it is tried, not just the first.
      {"abcabd", "*ab?", true},
      {"a.tar.gz", "*.gz", true},
      {"a.tar.gz", "*.tar", false},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ss*ppi", true},
      {"mississippi", "m*iss*iss*iss*", false},
      {"aXbXc", "*X*X*", true},
  };
  ExpectAll(cases, U);
  ExpectAll(cases, S);
}

TEST(WildMatchTest, Utf8CharactersAreWhole) {
  ExpectAll(
      {
          {kHyoU + ".txt", "?.txt", true},  // one "?" for a 3-byte character
          {kHyoU + ".txt", "???.txt", false},
          {kSmile + "a", "?a", true},  // and for a 4-byte one
          {kE + kHyoU + kSmile, "???", true},
          {kE + kHyoU + kSmile, "??", false},
          {kE, "\xC3?", false},        // a pattern byte never matches part of a character
          {"x" + kE, "*\xA9", false},  // "*" never stops inside a character
          {"x" + kE + kE, "*" + kE, true},
          {kEUpper + "COLE.TXT", kEUpper + "*.txt", true},
          {kE + "cole", kEUpper + "cole", false},  // only ASCII letters fold
          {kHyoU + "/" + kHyoU, "*/" + kHyoU, true},
          // Invalid bytes are characters of their own.
          {"\xFF\xFE.txt", "??.txt", true},
          {"\xFF\xFE.txt", "?.txt", false},
          {"a\x80"
           "b",
           "a?b", true},
          {"a\xE8\xA1"
           "b",
           "a??b", true},  // a cut-short character is two lone bytes
          {"\xFF", "\xFF", true},
          // Shift_JIS bytes read as UTF-8: 5C is a backslash and 41 a letter.
          {kHyo, "*\\", true},
          {"x" + kA, "*a", true},
      },
      U);
}

TEST(WildMatchTest, SjisSecondBytesAreNotCharacters) {
  ExpectAll(
      {
          {"x" + kA, "*a", false},  // "*" does not stop inside ア
          {"x" + kA, "*A", false},
          {kA, kYa, false},  // 83 41 and 83 61 differ, no folding of second bytes
          {kA + "bc", kA + "*", true},
          {kA + "bc", kA + "B?", true},
          {"x" + kHyo, "*" + kHyo, true},
          {kHyo, "*\\", false},
          {kSo + "\\", "*\\", true},  // the real "\" after ソ still matches
          {kHyo + ".txt", "*.TXT", true},
          {kA + "A", "*a", true},  // a real "A" after ア still matches
          // "?" takes the whole character, never the lead byte alone.
          {kA, "?", true},
          {kA, "?A", false},
          {kA + "A", "?A", true},
          {kHyo + kSo, "??", true},
          {kHyo + "x", "?\\x", false},
          {"a\x95", "a?", true},  // a lead byte at the end stands alone
      },
      S);
}

TEST(WildMatchTest, LongInputsAreMatchedWholeAndQuickly) {
  const std::string longName = std::string(300, 'n') + ".txt";
  EXPECT_TRUE(WildMatch(longName, "*.txt"));
  EXPECT_FALSE(WildMatch(longName, "*.doc"));
  EXPECT_TRUE(WildMatch(longName, std::string(300, '?') + ".TXT"));
  EXPECT_FALSE(WildMatch(std::string(300, 'n') + "x", std::string(300, 'n')));

  std::string kanji;
  for (int k = 0; k < 300; ++k)
    kanji += kHyoU;
  EXPECT_TRUE(WildMatch(kanji + ".txt", std::string(300, '?') + ".txt"));
  EXPECT_FALSE(WildMatch(kanji + ".txt", std::string(kanji.size(), '?') + ".txt"));

  // Naive backtracking would take exponential time on these.
  const std::string as(20000, 'a');
  EXPECT_FALSE(WildMatch(as, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(WildMatch(as + "b", "*a*a*a*a*a*a*a*a*b"));
  std::string manyStars;
  for (int k = 0; k < 500; ++k)
    manyStars += "*a";
  EXPECT_FALSE(WildMatch(as, manyStars + "*b"));
  EXPECT_FALSE(WildMatch(as, manyStars + "*b", S));
}

TEST(WildMatchTest, Lists) {
  const std::vector<std::string> patterns = {"*.txt", "*.HTM*", "read*"};
  EXPECT_EQ(MatchIndex(patterns, "index.html"), 1u);
  EXPECT_EQ(MatchIndex(patterns, "readme.txt"), 0u);  // first match in list order
  EXPECT_FALSE(MatchIndex(patterns, "a.gif").has_value());
  EXPECT_TRUE(MatchAny(patterns, "README"));
  EXPECT_FALSE(MatchAny({}, "a"));

  // The code reaches the matching: "\" is no character inside Shift_JIS 表.
  const std::vector<std::string> backslash = {"*\\*"};
  EXPECT_EQ(MatchIndex(backslash, kHyo + "x", U), 0u);
  EXPECT_FALSE(MatchIndex(backslash, kHyo + "x", S).has_value());
  EXPECT_TRUE(MatchAny(backslash, kHyo + "x", U));
  EXPECT_FALSE(MatchAny(backslash, kHyo + "x", S));

  const std::vector<std::string> sjis = {"x", kYa + "ABC", "abc"};
  EXPECT_EQ(IndexOfNoCase(sjis, "ABC", S), 2);
  EXPECT_EQ(IndexOfNoCase(sjis, kYa + "abc", S), 1);
  EXPECT_EQ(IndexOfNoCase(sjis, kA + "abc", S), -1);  // ア is not ャ
  EXPECT_EQ(IndexOfNoCase(sjis, "y", S), -1);
  // Read as UTF-8, 83 is a lone byte and the 41 and 61 after it are letters.
  EXPECT_EQ(IndexOfNoCase(sjis, kA + "abc", U), 1);

  const std::vector<std::string> local = {kE + "t" + kE, kHyoU + "ABC"};
  EXPECT_EQ(IndexOfNoCase(local, kHyoU + "abc"), 1);
  EXPECT_EQ(IndexOfNoCase(local, kE + "T" + kE), 0);
  EXPECT_EQ(IndexOfNoCase(local, kEUpper + "t" + kE), -1);
}

}  // namespace
}  // namespace kaminex
