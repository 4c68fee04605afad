#include "config/TIniGT.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "config/ConfigTestUtil.h"
#include "config/EConfigError.h"
#include "config/IniFileCode.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

using test::TempDir;

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("t.ini"));
  }
  void WriteFile(const std::string& bytes) { test::WriteBytes(ini.FileName(), bytes); }

  TempDir dir;
  TIniGT ini;
};

TEST_F(IniTest, ValuesWrittenReadBackExactly) {
  const std::vector<std::string> texts = {
      "",
      " lead and trail ",
      "\"quoted\"",
      "\"\"",
      "｢｣",
      "｢inner｣",
      "\xA2\xA3",  // the Shift_JIS brackets, as plain bytes
      "\xA2inner\xA3",
      "日本語",
      "/home/caf\xE9",  // a folder name of another code
      "x\xE3\x81",      // a character cut short
      "\xEF\xBD",       // the start of "｣" without its end
      "a=b;c",
  };
  for (std::size_t i = 0; i < texts.size(); ++i)
    ini.WriteString("S", "k" + std::to_string(i), texts[i]);
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(ini.ReadString("S", "k" + std::to_string(i), "def"), texts[i]) << i;

  for (int v : {0, 1, -1, INT_MAX, INT_MIN, 1440, -2147483640}) {
    ini.WriteInteger("N", "v", v);
    EXPECT_EQ(ini.ReadInteger("N", "v", 7), v);
  }
  ini.WriteBool("B", "t", true);
  ini.WriteBool("B", "f", false);
  EXPECT_TRUE(ini.ReadBool("B", "t", false));
  EXPECT_FALSE(ini.ReadBool("B", "f", true));

  const TIniFont font{"ＭＳ ゴシック", 12, 0x0000FF, TIniFont::fsBold | TIniFont::fsStrikeOut};
  ini.WriteFont("Main", "tvHostFont", font);
  TIniFont back;
  ini.ReadFont("Main", "tvHostFont", back);
  EXPECT_EQ(back, font);

  // Values as bytes in the file: bools and ints plain, strings bracketed in UTF-8, CR LF
  // line ends.
  const std::string bytes = test::ReadBytes(ini.FileName());
  EXPECT_NE(bytes.find("t=1\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("k1=｢ lead and trail ｣\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("k8=｢日本語｣\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("tvHostFont.Name=｢ＭＳ ゴシック｣\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("tvHostFont.Style=9\r\n"), std::string::npos);
}

TEST_F(IniTest, OverlongStringIsCutOnceAndThenStable) {
  // 1044 three-byte characters: 3132 bytes, more than a value can give back.
  std::string longText;
  for (int i = 0; i < 1044; ++i)
    longText += "あ";
  ini.WriteString("S", "long", longText);
  const std::string once = ini.ReadString("S", "long", "");
  EXPECT_EQ(once, longText.substr(0, 680 * 3));  // whole characters, brackets kept
  ini.WriteString("S", "long", once);
  EXPECT_EQ(ini.ReadString("S", "long", ""), once);
  // A long default comes back cut the same way, not with a bracket left in front.
  EXPECT_EQ(ini.ReadString("S", "missing", longText), once);
}

// The same hand-edited file in UTF-8, as the Windows program's Shift_JIS, and in UTF-8 with the
// Shift_JIS brackets mixed in: every value reads the same.
TEST_F(IniTest, StringReadingRuleForHandEditedValues) {
  const std::string utf8 =
      "[S]\n"
      "dq=\"\"\n"
      "br=｢｣\n"
      "quoted=\"abc\"\n"
      "bracketed=｢ x ｣\n"
      "plain=abc\n"
      "one=\"\n"
      "half=\"abc\n"
      "mixed=\"abc｣\n"
      "kanji=\"日本\"\n"
      "bkanji=｢ｶﾅ漢字｣\n";
  const struct {
    const char* key;
    std::string want;
  } cases[] = {
      {"dq", ""},
      {"br", ""},
      {"quoted", "abc"},
      {"bracketed", " x "},
      {"plain", "abc"},
      {"one", "\""},
      {"half", "\"abc"},
      {"mixed", "\"abc｣"},
      {"kanji", "日本"},
      {"bkanji", "ｶﾅ漢字"},
      {"missing", "default value"},
  };
  std::string mixed = utf8;
  for (const char* from : {"br=｢｣", "bracketed=｢ x ｣"}) {
    std::string to = from;
    to.replace(to.find("｢"), 3, "\xA2");
    to.replace(to.find("｣"), 3, "\xA3");
    mixed.replace(mixed.find(from), std::string(from).size(), to);
  }
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"UTF-8", utf8},
      {"Shift_JIS", Utf8ToSjis(utf8).value_or("")},
      {"mixed", mixed},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    WriteFile(f.bytes);
    for (const auto& c : cases)
      EXPECT_EQ(ini.ReadString("S", c.key, "default value"), c.want) << c.key;
    // A missing key gives the default even when the default itself looks quoted.
    EXPECT_EQ(ini.ReadString("S", "missing", "\"q\""), "\"q\"");
  }
  EXPECT_EQ(UnbracketIniString("\xA2\x93\xFA\xA3"), "\x93\xFA");  // bytes kept as they are
  EXPECT_EQ(UnbracketIniString("｢ア\xA3"), "ア");
  EXPECT_EQ(UnbracketIniString("\xA2\xA3"), "");
  EXPECT_EQ(UnbracketIniString("｢"), "｢");
  EXPECT_EQ(UnbracketIniString("｢っ"), "｢っ");  // っ ends in the byte A3
}

// Which files are taken for the Windows program's Shift_JIS.
TEST(IniFileCodeTest, ShiftJisFilesAreRecognised) {
  const std::string sjis = "[S]\r\nk=\xA2\x93\xFA\x96\x7B\xA3\r\n";  // ｢日本｣
  const std::string utf8 = "[S]\r\nk=｢日本｣\r\n";
  const std::string utf8Foreign = "[S]\r\nk=｢/home/caf\xE9｣\r\n";
  const struct {
    std::string bytes;
    std::optional<int> version;
    bool sjis;
  } cases[] = {
      {sjis, std::nullopt, true},
      {sjis, 100, true},
      {sjis, 163, true},
      {sjis, 164, false},  // a file of the new version is UTF-8, whatever it holds
      {"[S]\r\nk=\x93\xFA\r\n", 139, true},
      {utf8, std::nullopt, false},
      {utf8, 139, false},
      {"[S]\r\nk=1\r\n", 139, false},  // ASCII reads the same either way
      {utf8Foreign, 164, false},
      // Written back by this program after reading an old file, before the version was saved.
      {utf8Foreign, 139, false},
      {utf8Foreign, std::nullopt, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSjisIniFile(c.bytes, c.version), c.sjis)
        << DisplayText(c.bytes) << " " << c.version.value_or(-1);
}

// Values of a Shift_JIS file are cut where Windows cut them, at whole characters, and held to
// the limit in UTF-8 too; bad bytes are kept and reported once.
TEST_F(IniTest, ShiftJisFileValuesAndBadBytes) {
  std::string kana, hiragana;
  for (int i = 0; i < 2047; ++i)
    kana += "\xB1";  // ｱ: one byte in Shift_JIS, three in UTF-8
  for (int i = 0; i < 1100; ++i)
    hiragana += "\x82\xA0";  // あ
  WriteFile("[S]\r\nkana=" + kana + "x\r\nhira=" + hiragana +
            "\r\nbad=\xA2taro\x85\x40@example.jp\xA3\r\n"
            "ok=\xA2\x93\xFA\xA3\r\n");
  std::string kanaUtf8, hiraganaUtf8;
  for (int i = 0; i < 682; ++i)
    kanaUtf8 += "ｱ", hiraganaUtf8 += "あ";
  EXPECT_EQ(ini.ReadString("S", "kana", ""), kanaUtf8);
  EXPECT_EQ(ini.ReadString("S", "hira", ""), hiraganaUtf8);
  EXPECT_EQ(ini.ReadString("S", "bad", ""), "taro\x85@@example.jp");
  EXPECT_EQ(ini.ReadString("S", "ok", ""), "日");
  EXPECT_EQ(
      ini.ReadingNote(),
      ini.FileName() + " の 4 行目にShift_JISでないバイトがあります（そのまま読み込みました）");

  // Written back: UTF-8 with the bad bytes unchanged, and nothing more to report.
  ini.WriteInteger("Version", "IniVersion", kUtf8IniVersion);
  EXPECT_EQ(ini.ReadString("S", "bad", ""), "taro\x85@@example.jp");
  EXPECT_NE(test::ReadBytes(ini.FileName()).find("bad=｢taro\x85@@example.jp｣\r\n"),
            std::string::npos);
  EXPECT_EQ(ini.ReadingNote(), "");
}

TEST_F(IniTest, NumberReadingRule) {
  WriteFile(
      "[N]\r\nhex=0x1F\r\nHEX=0X10\r\nbarehex=0x\r\nneg=-12\r\nplus=+3\r\nword=abc\r\n"
      "huge=99999999999\r\nhugehex=0x123456789\r\ncolour=0x80000008\r\nblank=\r\n"
      "spaced=  42  \r\ntrail=12abc\r\n"
      "[B]\r\ntwo=2\r\nzero=0\r\nword=yes\r\nneg=-1\r\n");
  const struct {
    const char* key;
    int want;
  } ints[] = {{"hex", 31},  {"barehex", 5}, {"neg", -12},   {"plus", 3},
              {"word", 5},  {"huge", 5},    {"hugehex", 5}, {"colour", INT_MIN + 8},
              {"blank", 5}, {"spaced", 42}, {"trail", 5},   {"missing", 5}};
  // Keys match without regard to case, so "HEX" is the same key as "hex".
  for (const auto& c : ints)
    EXPECT_EQ(ini.ReadInteger("N", c.key, 5), c.want) << c.key;
  EXPECT_TRUE(ini.ReadBool("B", "two", false));
  EXPECT_FALSE(ini.ReadBool("B", "zero", true));
  EXPECT_TRUE(ini.ReadBool("B", "word", true));
  EXPECT_FALSE(ini.ReadBool("B", "word", false));
  EXPECT_TRUE(ini.ReadBool("B", "neg", false));
}

TEST_F(IniTest, ListsReadWithCurrentItemsAsDefaults) {
  std::vector<std::string> list = {"a", " b ", "\"c\""};
  ini.WriteStrings("L", "Items", list);
  std::vector<std::string> back = {"old"};
  ini.ReadStrings("L", "Items", back);
  EXPECT_EQ(back, list);

  // A shorter list overwrites key by key; the stale item stays in the file but is not read.
  ini.WriteStrings("L", "Items", {"x"});
  back.clear();
  ini.ReadStrings("L", "Items", back);
  EXPECT_EQ(back, std::vector<std::string>{"x"});
  EXPECT_NE(test::ReadBytes(ini.FileName()).find("Items.2="), std::string::npos);

  // A missing section leaves the list as it is; a count above the stored items reads the
  // current items, then empty texts.
  std::vector<std::string> kept = {"k1", "k2"};
  ini.ReadStrings("Nothing", "Items", kept);
  EXPECT_EQ(kept, (std::vector<std::string>{"k1", "k2"}));
  WriteFile("[L]\r\nItems.Count=4\r\nItems.0=\xA2zero\xA3\r\n");
  std::vector<std::string> partial = {"p0", "p1"};
  ini.ReadStrings("L", "Items", partial);
  EXPECT_EQ(partial, (std::vector<std::string>{"zero", "p1", "", ""}));

  // A negative or absurd count cannot empty the machine.
  WriteFile("[L]\r\nItems.Count=-3\r\n[M]\r\nItems.Count=2000000000\r\nItems.0=a\r\n");
  std::vector<std::string> none = {"x"};
  ini.ReadStrings("L", "Items", none);
  EXPECT_TRUE(none.empty());
  std::vector<std::string> many;
  ini.ReadStrings("M", "Items", many);
  EXPECT_EQ(many.front(), "a");
  EXPECT_LT(many.size(), 1000u);
}

TEST_F(IniTest, FontKeysMissingKeepCurrentValues) {
  WriteFile("[Main]\r\nlvHostFont.Size=14\r\n");
  TIniFont font{"Sans", 9, 0x123456, TIniFont::fsItalic};
  ini.ReadFont("Main", "lvHostFont", font);
  EXPECT_EQ(font, (TIniFont{"Sans", 14, 0x123456, TIniFont::fsItalic}));
}

TEST_F(IniTest, EraseSectionRemovesOnlyThatSection) {
  ini.WriteString("A", "x", "1");
  ini.WriteStrings("Gotos", "Histories", {"/a", "/b"});
  ini.EraseSection("gotos");
  std::vector<std::string> list;
  ini.ReadStrings("Gotos", "Histories", list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  ini.EraseSection("NeverThere");
}

TEST_F(IniTest, WriteFailureNamesTheFile) {
  if (geteuid() == 0) {
    // root writes into read-only folders; a path under a regular file fails for everyone.
    test::WriteBytes(dir.File("plain"), "x");
    ini.SetFileName(dir.File("plain") + "/t.ini");
  } else {
    chmod(dir.Path().c_str(), 0500);
  }
  try {
    ini.WriteInteger("S", "k", 1);
    FAIL() << "write did not fail";
  } catch (const EConfigError& e) {
    EXPECT_EQ(std::string(e.what()), ini.FileName() + " に書き込めません");
  }
  EXPECT_THROW(ini.WriteStrings("L", "Items", {"a"}), EConfigError);
  EXPECT_THROW(ini.EraseSection("S"), EConfigError);
  // A value the file cannot hold (a line break) is a write failure too, not a damaged file.
  ini.SetFileName(dir.File("ok.ini"));
  chmod(dir.Path().c_str(), 0700);
  EXPECT_THROW(ini.WriteString("S", "k", "two\r\nlines"), EConfigError);
}

TEST(IniFileNameTest, DefaultDirectoryPlacesBareNames) {
  TIniGT ini;
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string exePath = exe;
  const std::string exeDir = exePath.substr(0, exePath.rfind('/'));
  EXPECT_EQ(ini.FileName(), exePath + ".ini");  // test_config has no extension to replace

  ini.SetFileName("Kaminex.ini");
  EXPECT_EQ(ini.FileName(), exeDir + "/Kaminex.ini");
  ini.SetDefaultDir(TDefaultDir::ddNone);
  EXPECT_EQ(ini.FileName(), "Kaminex.ini");
  setenv("XDG_CONFIG_HOME", "/tmp/xdgcfg", 1);
  ini.SetDefaultDir(TDefaultDir::ddWindows);
  EXPECT_EQ(ini.FileName(), "/tmp/xdgcfg/Kaminex.ini");
  unsetenv("XDG_CONFIG_HOME");
  ini.SetFileName("sub/other.ini");  // a name with a folder is kept as given
  EXPECT_EQ(ini.FileName(), "sub/other.ini");
}

}  // namespace
}  // namespace kaminex
