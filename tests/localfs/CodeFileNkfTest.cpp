// The code conversion dialog's file rule against Debian's nkf: every source choice, every
// target and every line-end choice on one small text with kana, kanji, half-width katakana
// (alone and with voiced marks), an empty line, mixed line ends and a last line without one.
// The sources in each code are nkf's own output, so both sides read the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"
#include "localfs/CodeFileConversion.h"

namespace kaminex {
namespace {

using test::ReadBytes;
using test::WriteBytes;

const std::string kText =
    "かなカナ漢字テスト\r\n"
    "ﾊﾝｶｸｶﾅ ｶﾞｷﾞ ﾊﾟ\n"
    "ASCII only line\r"
    "混在: abc 日本語 ｱｲｳ 。「」\r\n"
    "\n"
    "最後の行";

struct Code {
  int sourceItem, targetItem;
  const char* nkfIn;
  const char* nkfOut;
  const char* autoEol;  // nkf's switch for the line end "自動" gives with this target
};
// SJIS, EUC, JIS, UTF-8 in the dialog's item numbers.
const std::vector<Code> kCodes = {{1, 0, "-S", "-s", "-Lw"},
                                  {2, 1, "-E", "-e", "-Lu"},
                                  {3, 2, "-J", "-j", "-Lm"},
                                  {4, 4, "-W", "-w", "-Lu"}};
const std::vector<const char*> kEolSwitches = {nullptr, "-Lw", "-Lu", "-Lm"};  // 自動 CR+LF LF CR
constexpr int kLineEndOnlyItem = 3;

// The one difference by design: in JIS output our half-width katakana are the 8-bit Shift_JIS
// bytes after ESC "(I" (as the converter has always written them), nkf writes their 7-bit form.
// This turns nkf's form into ours, and nothing else. (JIS to JIS and "line ends only" copy the
// source's lines, nkf's 7-bit form, as they stand.)
std::string EightBitKana(const std::string& jis) {
  std::string out = jis;
  bool kana = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 2 < out.size()) {
      kana = out[i + 1] == '(' && out[i + 2] == 'I';
      i += 2;
    } else if (kana && out[i] >= 0x21 && out[i] <= 0x5F) {
      out[i] = static_cast<char>(out[i] | 0x80);
    }
  }
  return out;
}

class CodeFileNkfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v nkf >/dev/null"), 0)
        << "nkf is needed (scripts/packages/test-conv.txt)";
    WriteBytes(dir.File("text.utf8"), kText);
  }

  std::string Nkf(const std::string& args, const std::string& input) {
    const std::string out = dir.File("nkf.out");
    const std::string cmd = "nkf " + args + " < '" + input + "' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadBytes(out);
  }

  test::TempDir dir;
};

TEST_F(CodeFileNkfTest, EveryPairAndLineEndEqualsNkf) {
  TCodeConv conv;
  int compared = 0;
  for (const Code& from : kCodes) {
    const std::string src = dir.File("memo.txt");
    WriteBytes(src, Nkf(std::string("-W -x ") + from.nkfOut, dir.File("text.utf8")));
    const std::string source = ReadBytes(src);
    ASSERT_FALSE(source.empty());
    for (int sourceItem : {0, from.sourceItem}) {  // detected and named
      for (int targetIndex = 0; targetIndex <= static_cast<int>(kCodes.size()); ++targetIndex) {
        const bool lineEndOnly = targetIndex == static_cast<int>(kCodes.size());
        const Code& to = lineEndOnly ? from : kCodes[targetIndex];
        const int targetItem = lineEndOnly ? kLineEndOnlyItem : to.targetItem;
        for (int eolItem = 0; eolItem < static_cast<int>(kEolSwitches.size()); ++eolItem) {
          const char* eol =
              kEolSwitches[eolItem] ? kEolSwitches[eolItem] : (lineEndOnly ? "-Lw" : to.autoEol);
          std::string expected =
              Nkf(std::string("-x ") + from.nkfIn + " " + to.nkfOut + " " + eol, src);
          if (std::string(to.nkfOut) == "-j" && std::string(from.nkfOut) != "-j")
            expected = EightBitKana(expected);

          const TCodeFileResult r =
              ConvertCodeFile(conv, src, CodeFileChoicesOf(sourceItem, targetItem, eolItem, 0, 0));
          ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
          EXPECT_EQ(ReadBytes(r.OutPath), expected)
              << "source item " << sourceItem << " (" << from.nkfIn << "), target item "
              << targetItem << ", line end item " << eolItem;
          EXPECT_EQ(ReadBytes(src), source);
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, 4 * 2 * 5 * 4);
}

}  // namespace
}  // namespace kaminex
