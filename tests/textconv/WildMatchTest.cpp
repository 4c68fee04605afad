#include "textconv/WildMatch.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

const std::string kA = "\x83\x41";    // ア, second byte "A"
const std::string kYa = "\x83\x61";   // ャ, second byte "a"
const std::string kHyo = "\x95\x5C";  // 表, second byte "\"

struct Case {
  std::string name, pattern;
  bool match;
};

TEST(WildMatchTest, Rules) {
  const Case cases[] = {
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
      // "?" is one byte; trailing "?"s also fit an ended name, other leftovers do not.
      {"a", "a?", true},
      {"a", "a???", true},
      {"ab", "a", false},
      {"ab", "a?b?", false},
      {"a", "a?*", false},
      {"a", "a*x", false},
      {"", "?", true},
      {"", "", true},
      {"x", "", false},
      // "*" followed by a byte: every place of that byte is tried, not just the first.
      {"abcabd", "*ab?", true},
      {"a.tar.gz", "*.gz", true},
      {"a.tar.gz", "*.tar", false},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ss*ppi", true},
      {"mississippi", "m*iss*iss*iss*", false},
      {"aXbXc", "*X*X*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(WildMatchTest, SecondBytesAreNotCharacters) {
  const Case cases[] = {
      {"x" + kA, "*a", false},  // "*" does not stop inside ア
      {"x" + kA, "*A", false},
      {kA, kYa, false},  // 83 41 and 83 61 differ, no folding of second bytes
      {kA + "bc", kA + "*", true},
      {kA + "bc", kA + "B?", true},
      {"x" + kHyo, "*" + kHyo, true},
      {kHyo, "*\\", false},
      {kHyo + ".txt", "*.TXT", true},
      {kA + "A", "*a", true},  // a real "A" after ア still matches
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(WildMatchTest, LongInputsAreMatchedWholeAndQuickly) {
  const std::string longName = std::string(300, 'n') + ".txt";
  EXPECT_TRUE(WildMatch(longName, "*.txt"));
  EXPECT_FALSE(WildMatch(longName, "*.doc"));
  EXPECT_TRUE(WildMatch(longName, std::string(300, '?') + ".TXT"));
  EXPECT_FALSE(WildMatch(std::string(300, 'n') + "x", std::string(300, 'n')));

  // Naive backtracking would take exponential time on these.
  const std::string as(20000, 'a');
  EXPECT_FALSE(WildMatch(as, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(WildMatch(as + "b", "*a*a*a*a*a*a*a*a*b"));
  std::string manyStars;
  for (int k = 0; k < 500; ++k)
    manyStars += "*a";
  EXPECT_FALSE(WildMatch(as, manyStars + "*b"));
}

TEST(WildMatchTest, Lists) {
  const std::vector<std::string> patterns = {"*.txt", "*.HTM*", "read*"};
  EXPECT_EQ(MatchIndex(patterns, "index.html"), 1u);
  EXPECT_EQ(MatchIndex(patterns, "readme.txt"), 0u);  // first match in list order
  EXPECT_FALSE(MatchIndex(patterns, "a.gif").has_value());
  EXPECT_TRUE(MatchAny(patterns, "README"));
  EXPECT_FALSE(MatchAny({}, "a"));

  const std::vector<std::string> list = {"x", kYa + "ABC", "abc"};
  EXPECT_EQ(IndexOfNoCase(list, "ABC"), 2);
  EXPECT_EQ(IndexOfNoCase(list, kYa + "abc"), 1);
  EXPECT_EQ(IndexOfNoCase(list, kA + "abc"), -1);  // ア is not ャ
  EXPECT_EQ(IndexOfNoCase(list, "y"), -1);
}

}  // namespace
}  // namespace kaminex
