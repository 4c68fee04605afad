#include "config/PasswordScramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "config/EConfigError.h"

namespace kaminex {
namespace {

TEST(PasswordScrambleTest, TableHoldsEachPrintableCharacterButCommaOnce) {
  std::string table = ScrambleTable();
  ASSERT_EQ(table.size(), 93u);
  std::sort(table.begin(), table.end());
  std::string want;
  for (char c = '!'; c <= '~'; ++c)
    if (c != ',') want.push_back(c);
  EXPECT_EQ(table, want);
}

TEST(PasswordScrambleTest, PairsAreEmittedFromBothEnds) {
  const std::string& t = ScrambleTable();
  // r = 0 each time: the pairs are (T[0], T[d]); d = code - 32.
  const std::string m = {t[0], t['a' - 32], t[0], t['b' - 32], t[0], t['c' - 32]};
  const std::string want = {m[0], m[5], m[1], m[4], m[2], m[3]};
  EXPECT_EQ(ScramblePassword("abc", [] { return 0; }), want);
  EXPECT_EQ(UnscramblePassword(want), "abc");
}

TEST(PasswordScrambleTest, EveryCharacterWithEveryRandomNumberComesBack) {
  for (int c = ' '; c <= '|'; ++c) {
    for (int r = 0; r < 93; ++r) {
      const std::string pw(1, static_cast<char>(c));
      ASSERT_TRUE(CanScramble(pw)) << c;
      const std::string s = ScramblePassword(pw, [r] { return r; });
      ASSERT_EQ(s.size(), 2u);
      ASSERT_EQ(s.find_first_of(", "), std::string::npos);
      ASSERT_EQ(UnscramblePassword(s), pw) << c << " " << r;
    }
  }
  std::mt19937 rng(42);
  for (int len : {2, 3, 16, 100}) {
    std::string pw;
    for (int i = 0; i < len; ++i)
      pw.push_back(static_cast<char>(' ' + rng() % 93));
    const std::string s = ScramblePassword(pw);
    EXPECT_EQ(s.size(), pw.size() * 2);
    EXPECT_EQ(UnscramblePassword(s), pw);
  }
  EXPECT_EQ(ScramblePassword(""), "");
  EXPECT_EQ(UnscramblePassword(""), "");
}

TEST(PasswordScrambleTest, CharactersBeyondTheRangeAreRefused) {
  for (const std::string& pw :
       std::vector<std::string>{"ab}", "~", "\x1F", "あ", "\x82\xA0", std::string("a\0b", 3)}) {
    EXPECT_FALSE(CanScramble(pw)) << pw;
    try {
      ScramblePassword(pw);
      ADD_FAILURE() << "accepted " << pw;
    } catch (const EConfigError& e) {
      EXPECT_STREQ(e.what(), "未対応パスワードキャラクタ");
    }
  }
}

TEST(PasswordScrambleTest, StoredTextsThatCannotBeScrambledGiveNoPassword) {
  const std::string good = ScramblePassword("pw");
  for (const std::string& bad :
       std::vector<std::string>{good.substr(0, 3), good.substr(0, 2) + " x",
                                good.substr(0, 2) + ",x", "｢｣", "\xA2\xA3", "plaintext"})
    EXPECT_EQ(UnscramblePassword(bad), "") << bad;
}

}  // namespace
}  // namespace kaminex
