#include "localfs/CodeFileConversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"

namespace kaminex {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;

// "かな漢字" in each code, with its lines ended as each code's automatic choice ends them.
const std::string kSjisText = "\x82\xa9\x82\xc8\x8a\xbf\x8e\x9a\r\nabc\r\n";
const std::string kEucText = "\xa4\xab\xa4\xca\xb4\xc1\xbb\xfa\nabc\n";
const std::string kJisText = "\x1b$B$+$J4A;z\x1b(B\rabc\r";
const std::string kUtf8Text = "かな漢字\nabc\n";

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CodeFileConversionTest : public ::testing::Test {
 protected:
  TCodeFileChoices Choices(int source, int target, int lineEnd = 0, int outName = 0,
                           int outPlace = 0) const {
    TCodeFileChoices c = CodeFileChoicesOf(source, target, lineEnd, outName, outPlace);
    c.DocumentsDir = docs;
    return c;
  }
  TCodeFileResult Convert(const std::string& path, const TCodeFileChoices& c,
                          TSourceAnswer answer = saNone) {
    return ConvertCodeFile(conv, path, c, answer);
  }

  test::TempDir dir;
  std::string docs = dir.File("docs");
  TCodeConv conv;
};

// The dialog's items give the converter's codes and prefixes; the stored item numbers of the
// original (0 to 3) keep their meaning.
TEST_F(CodeFileConversionTest, ItemsMapToCodesAndOutOfRangeItemsToTheFirst) {
  struct Case {
    int source, target, lineEnd;
    std::uint8_t from, to, eol;
    const char* prefix;
  };
  for (const Case& k : std::vector<Case>{{0, 0, 0, kcAuto, kcSjis, 0, "sjis_"},
                                         {1, 1, 1, kcSjis, kcEuc, kcCRLF, "euc_"},
                                         {2, 2, 2, kcEuc, kcJis, kcLF, "jis_"},
                                         {3, 3, 3, kcJis, kcLineEndOnly, kcCR, "_"},
                                         {4, 4, 0, kcUtf8, kcUtf8, 0, "utf8_"},
                                         {9, -1, 4, kcAuto, kcSjis, 0, "sjis_"}}) {
    const TCodeFileChoices c = CodeFileChoicesOf(k.source, k.target, k.lineEnd, 1, 1);
    EXPECT_EQ(c.FromCode, k.from) << k.source;
    EXPECT_EQ(c.ToCode, k.to) << k.target;
    EXPECT_EQ(c.LineEnd, k.eol) << k.lineEnd;
    EXPECT_EQ(c.Prefix, k.prefix) << k.target;
    EXPECT_EQ(c.OutName, TOutName::onSameName);
    EXPECT_EQ(c.OutPlace, TOutPlace::olDocuments);
  }
  EXPECT_EQ(TargetItemOfCode(kcUtf8), 4);
  EXPECT_EQ(TargetItemOfCode(kcSjis), 0);
  EXPECT_EQ(TargetItemOfCode(kcLineEndOnly), 0);
}

TEST_F(CodeFileConversionTest, OutputNamesDropOneEarlierPrefixOfEachKindInOrder) {
  struct Case {
    const char* name;
    int target;
    const char* out;
  };
  for (const Case& k : std::vector<Case>{
           {"memo.txt", 1, "euc_memo.txt"},
           {"sjis_memo.txt", 2, "jis_memo.txt"},
           {"euc_jis_memo.txt", 0, "sjis_jis_memo.txt"},  // jis_ is tested before euc_
           {"sjis_jis_euc_utf8__memo.txt", 4, "utf8_memo.txt"},
           {"sjis_sjis_memo.txt", 1, "euc_sjis_memo.txt"},
           {"SJIS_memo.txt", 1, "euc_SJIS_memo.txt"},  // lower case only
           {"日本語.txt", 4, "utf8_日本語.txt"},
       }) {
    const std::string src = dir.File(k.name);
    WriteBytes(src, kSjisText);
    const TCodeFileResult r = Convert(src, Choices(1, k.target));
    EXPECT_EQ(r.Status, TCodeFileStatus::cfConverted) << k.name << r.Message;
    EXPECT_EQ(r.OutPath, dir.File(k.out)) << k.name;
    EXPECT_TRUE(fs::exists(dir.File(k.out))) << k.name;
    EXPECT_EQ(ReadBytes(src), kSjisText) << "the source stays as it was";
  }
}

// Every code to every code into a new file beside the source, with automatic line ends: the
// target's own (LF for EUC and UTF-8, CR for JIS, CR LF for Shift_JIS).
TEST_F(CodeFileConversionTest, ConvertsBetweenTheFourCodesWithTheTargetsLineEnds) {
  const std::vector<std::pair<int, std::string>> codes = {
      {0, kSjisText}, {1, kEucText}, {2, kJisText}, {4, kUtf8Text}};
  for (const auto& [fromItem, fromText] : codes) {
    for (int source : {0, fromItem + 1}) {  // detected, and named
      for (const auto& [toItem, toText] : codes) {
        const std::string src = dir.File("in.txt");
        WriteBytes(src, fromText);
        const TCodeFileResult r = Convert(src, Choices(source, toItem));
        ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
        EXPECT_EQ(ReadBytes(r.OutPath), toText) << source << " -> " << toItem;
        fs::remove(r.OutPath);
      }
    }
  }
}

TEST_F(CodeFileConversionTest, LineEndOnlyKeepsTheCodeAndAChosenLineEndWins) {
  const std::string src = dir.File("memo.txt");
  WriteBytes(src, "\xbb\xfa\r\nb\rc\nd");  // 字 in EUC, mixed ends, the last without one
  TCodeFileResult r = Convert(src, Choices(0, 3, 2));
  ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
  EXPECT_EQ(r.OutPath, dir.File("_memo.txt"));
  EXPECT_EQ(ReadBytes(r.OutPath), "\xbb\xfa\nb\nc\nd");
  r = Convert(src, Choices(2, 1, 3));  // EUC to EUC with CR
  EXPECT_EQ(ReadBytes(dir.File("euc_memo.txt")), "\xbb\xfa\rb\rc\rd");
  r = Convert(src, Choices(2, 3));  // automatic after "line ends only": CR LF
  EXPECT_EQ(ReadBytes(dir.File("_memo.txt")), "\xbb\xfa\r\nb\r\nc\r\nd");
}

TEST_F(CodeFileConversionTest, AnOutputThatIsTheSourceItselfLeavesItAlone) {
  const std::string underscored = dir.File("_memo.txt");
  WriteBytes(underscored, "a\nb\n");
  TCodeFileResult r = Convert(underscored, Choices(0, 3));
  EXPECT_EQ(r.Status, TCodeFileStatus::cfSameFile);
  EXPECT_NE(r.Message.find("_memo.txt"), std::string::npos);
  const std::string sjis = dir.File("sjis_memo.txt");
  WriteBytes(sjis, kEucText);
  r = Convert(sjis, Choices(0, 0, 0, 1));  // to SJIS under the same name
  EXPECT_EQ(r.Status, TCodeFileStatus::cfSameFile);
  EXPECT_EQ(ReadBytes(sjis), kEucText);
  EXPECT_EQ(ReadBytes(underscored), "a\nb\n");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"_memo.txt", "sjis_memo.txt"}));
}

// The same name replaces the source in one step through a temporary file: an existing file
// under the prefixed name (which the converter once used on its way) is not touched, the
// source keeps its permissions, and nothing is left over, in the documents folder either.
TEST_F(CodeFileConversionTest, TheSameNameReplacesTheSourceAndTouchesNothingElse) {
  fs::create_directory(docs);
  const std::string src = dir.File("memo.txt");
  WriteBytes(src, kSjisText);
  ::chmod(src.c_str(), 0640);
  WriteBytes(dir.File("euc_memo.txt"), "keep me");
  WriteBytes(docs + "/euc_memo.txt", "keep me too");
  for (int place : {0, 1}) {
    WriteBytes(src, kSjisText);
    const TCodeFileResult r = Convert(src, Choices(0, 1, 0, 1, place));
    ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
    EXPECT_EQ(r.OutPath, src);
    EXPECT_EQ(ReadBytes(src), kEucText);
    struct stat st {};
    ASSERT_EQ(::stat(src.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadBytes(dir.File("euc_memo.txt")), "keep me");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"docs", "euc_memo.txt", "memo.txt"}));
    EXPECT_EQ(Names(docs), std::vector<std::string>{"euc_memo.txt"});
  }
}

// A linked file gets the new text; the link stays a link.
TEST_F(CodeFileConversionTest, TheSameNameConvertsTheFileBehindALink) {
  fs::create_directory(dir.File("real"));
  const std::string target = dir.File("real/memo.txt");
  WriteBytes(target, kSjisText);
  fs::create_symlink(target, dir.File("link.txt"));
  const TCodeFileResult r = Convert(dir.File("link.txt"), Choices(0, 4, 0, 1));
  ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
  EXPECT_TRUE(fs::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(ReadBytes(target), kUtf8Text);
  EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"memo.txt"});
}

TEST_F(CodeFileConversionTest, TheDocumentsPlaceTakesTheNewFile) {
  fs::create_directory(docs);
  const std::string src = dir.File("memo.txt");
  WriteBytes(src, kSjisText);
  WriteBytes(docs + "/utf8_memo.txt", "old output");
  const TCodeFileResult r = Convert(src, Choices(0, 4, 0, 0, 1));
  ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
  EXPECT_EQ(r.OutPath, docs + "/utf8_memo.txt");
  EXPECT_EQ(ReadBytes(r.OutPath), kUtf8Text);
  EXPECT_NE(r.Message.find("→UTF-8"), std::string::npos) << r.Message;
  EXPECT_NE(r.Message.find(r.OutPath), std::string::npos) << r.Message;
  EXPECT_EQ(Names(docs), std::vector<std::string>{"utf8_memo.txt"});
  EXPECT_EQ(ReadBytes(src), kSjisText);
}

// Each failure names the file and why; the source and any earlier output stay as they were and
// no temporary file is left behind.
TEST_F(CodeFileConversionTest, FailuresSayWhyAndLeaveEverythingAsItWas) {
  const std::string src = dir.File("memo.txt");
  WriteBytes(src, kSjisText);
  fs::create_directory(dir.File("folder"));
  WriteBytes(dir.File("notafolder"), "x");
  struct Case {
    std::string path;
    std::string docs;
    std::string why;
  };
  for (const Case& k : std::vector<Case>{
           {dir.File("missing.txt"), "", "No such file or directory"},
           {dir.File("folder"), "", "フォルダは変換できません"},
           {"/dev/null", "", "通常のファイルではありません"},
           {src, dir.File("notafolder"), "Not a directory"},  // documents place unwritable
           {src, dir.File("nowhere"), "No such file or directory"},
           {src, "", "ドキュメントフォルダが見つかりません"},
       }) {
    TCodeFileChoices c = Choices(0, 1, 0, 0, k.docs.empty() && k.path != src ? 0 : 1);
    c.DocumentsDir = k.docs;
    const TCodeFileResult r = Convert(k.path, c);
    EXPECT_EQ(r.Status, TCodeFileStatus::cfFailed) << k.path;
    EXPECT_EQ(r.Message.rfind("変換できません： ", 0), 0u) << r.Message;
    EXPECT_NE(r.Message.find(k.why), std::string::npos) << r.Message;
  }
  EXPECT_EQ(ReadBytes(src), kSjisText);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"folder", "memo.txt", "notafolder"}));
}

TEST_F(CodeFileConversionTest, AnUnwritableFolderLeavesTheSourceAndNoOutput) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::create_directory(dir.File("ro"));
  const std::string src = dir.File("ro/memo.txt");
  WriteBytes(src, kSjisText);
  ::chmod(dir.File("ro").c_str(), 0555);
  for (int outName : {0, 1}) {
    const TCodeFileResult r = Convert(src, Choices(0, 1, 0, outName));
    EXPECT_EQ(r.Status, TCodeFileStatus::cfFailed);
    EXPECT_NE(r.Message.find("Permission denied"), std::string::npos) << r.Message;
  }
  EXPECT_EQ(ReadBytes(src), kSjisText);
  EXPECT_EQ(Names(dir.File("ro")), std::vector<std::string>{"memo.txt"});
}

// A name that is no UTF-8 is converted by its bytes; the log shows the stray byte escaped.
TEST_F(CodeFileConversionTest, ANameThatIsNoUtf8IsConvertedByItsBytes) {
  const std::string src = dir.File("memo\x82\xa0.txt");
  WriteBytes(src, kSjisText);
  const TCodeFileResult r = Convert(src, Choices(0, 1));
  ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
  EXPECT_EQ(r.OutPath, dir.File("euc_memo\x82\xa0.txt"));
  EXPECT_EQ(ReadBytes(r.OutPath), kEucText);
  EXPECT_NE(r.Message.find("\\x82"), std::string::npos) << r.Message;
  EXPECT_EQ(r.Message.find("\x82\xa0"), std::string::npos) << "no raw bytes in the log";
}

// Kana that read as Shift_JIS and as EUC-JP alike: the file waits for the answer, with nothing
// written, and the answer then decides it.
TEST_F(CodeFileConversionTest, AnUndecidedFileWaitsForTheAnswer) {
  const std::string src = dir.File("kana.txt");
  WriteBytes(src, "\xb1\xb2\xb3\xb4\n");  // ｱｲｳｴ in Shift_JIS, 渦慨 in EUC-JP
  TCodeFileResult r = Convert(src, Choices(0, 4));
  EXPECT_EQ(r.Status, TCodeFileStatus::cfUndecided);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"kana.txt"});
  EXPECT_EQ(conv.QuestionLine(kcSjis), "ｱｲｳｴ");
  r = Convert(src, Choices(0, 4), saFileEuc);
  ASSERT_EQ(r.Status, TCodeFileStatus::cfConverted) << r.Message;
  EXPECT_EQ(ReadBytes(r.OutPath), "渦慨\n");
  r = Convert(src, Choices(0, 4), saFileSjis);
  EXPECT_EQ(ReadBytes(r.OutPath), "ｱｲｳｴ\n");
  EXPECT_EQ(Convert(src, Choices(0, 4)).Status, TCodeFileStatus::cfUndecided)
      << "an answer for one file is not kept";
}

TEST_F(CodeFileConversionTest, DocumentsFolderFollowsXdgThenDocumentsThenHome) {
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  const std::string home = dir.File("home");
  fs::create_directories(home + "/.config");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  EXPECT_EQ(DocumentsFolder(), home);
  fs::create_directory(home + "/Documents");
  EXPECT_EQ(DocumentsFolder(), home + "/Documents");
  if (std::system("command -v xdg-user-dir >/dev/null") == 0) {
    fs::create_directory(home + "/文書");
    WriteBytes(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n");
    EXPECT_EQ(DocumentsFolder(), home + "/文書");
    fs::remove(home + "/文書");  // named but missing
    EXPECT_EQ(DocumentsFolder(), home + "/Documents");
  }
  ::setenv("HOME", (home + "/gone").c_str(), 1);
  EXPECT_EQ(DocumentsFolder(), "");
  ::setenv("HOME", savedHome.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kaminex
