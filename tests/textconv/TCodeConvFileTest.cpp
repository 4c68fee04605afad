// File mode of the kanji code converter, on real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "textconv/SjisUnicode.h"
#include "textconv/TCodeConv.h"

namespace kaminex {
namespace {

namespace fs = std::filesystem;

class TCodeConvFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx-conv-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  static void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Converts `data` as the file "src" into "dst" and returns dst's contents.
  std::string ConvertData(TCodeConv& conv, const std::string& data, std::uint8_t from,
                          std::uint8_t to, std::uint8_t lineEnd = 0) {
    Write(Path("src"), data);
    conv.SrcFile = Path("src");
    conv.DstFile = Path("dst");
    conv.FromCode = from;
    conv.ToCode = to;
    conv.SetLineEnd(lineEnd);
    EXPECT_TRUE(conv.ConvertFile()) << conv.FileError;
    return Read(Path("dst"));
  }

  std::string dir_;
};

const std::string kNihonSjis = "\x93\xFA\x96\x7B";  // 日本: not valid EUC
const std::string kNihonEuc = "\xC6\xFC\xCB\xDC";   // 日本: not valid Shift_JIS
const std::string kKanaBoth = "\xB1\xB2";           // ｱｲ, or one EUC kanji
const std::string kBothInvalid = "\xA1\x20\xFC";

TEST_F(TCodeConvFile, LineEndModes) {
  const std::string crlf = "a\r\n" + kNihonSjis + "\r\n";
  struct {
    std::uint8_t to, lineEnd;
    std::string out;
  } cases[] = {
      {kcEuc, 0, "a\n" + kNihonEuc + "\n"},
      {kcJis, 0, "a\r\x1B$BF|K\\\x1B(B\r"},
      {kcSjis, 0, crlf},
      {kcSamba, 0, "a\r\n:93:fa:96{\r\n"},
      {kcLineEndOnly, kcLF, "a\n" + kNihonSjis + "\n"},
      {kcEuc, kcCRLF, "a\r\n" + kNihonEuc + "\r\n"},
      {kcEuc, kcCR, "a\r" + kNihonEuc + "\r"},
      {kcUtf8, 0, "a\n日本\n"},
      {kcUtf8, kcCRLF, "a\r\n日本\r\n"},
  };
  for (const auto& c : cases) {
    TCodeConv conv;
    EXPECT_EQ(ConvertData(conv, crlf, kcSjis, c.to, c.lineEnd), c.out) << int(c.to);
  }
  // The automatic mode is picked when set; a later ToCode keeps it.
  TCodeConv conv;
  conv.ToCode = kcEuc;
  conv.SetLineEnd(0);
  conv.ToCode = kcJis;
  EXPECT_EQ(conv.LineEnd(), kcLF);
  conv.SetLineEnd(0);
  EXPECT_EQ(conv.LineEnd(), kcCR);
}

TEST_F(TCodeConvFile, SplitsLinesAndKeepsEndOfFileMark) {
  TCodeConv conv;
  // CR, CR, LF, CR LF, and a last line without an end.
  EXPECT_EQ(ConvertData(conv, "a\r\rb\n\r\nc", kcSjis, kcEuc, kcLF), "a\n\nb\n\nc");
  EXPECT_EQ(ConvertData(conv, "x\n\x1A\n", kcSjis, kcEuc, kcCRLF), "x\r\n\x1A");
  EXPECT_EQ(ConvertData(conv, "\x1Ay\nz\n", kcSjis, kcEuc, kcLF), "\x1Ayz\n");
  EXPECT_EQ(ConvertData(conv, "", kcAuto, kcEuc), "");
  EXPECT_TRUE(fs::exists(Path("dst")));
  EXPECT_EQ(conv.FromName, "自動判別");
  EXPECT_EQ(conv.ToName, "EUC");
  // Line ends only: kind 6 on both sides detects nothing and converts nothing.
  EXPECT_EQ(ConvertData(conv, kNihonSjis + "\r\n" + kNihonEuc + "\r\n", kcLineEndOnly,
                        kcLineEndOnly, kcLF),
            kNihonSjis + "\n" + kNihonEuc + "\n");
  EXPECT_EQ(conv.FromCode, kcAuto);
  EXPECT_EQ(conv.ToCode, kcAuto);
}

TEST_F(TCodeConvFile, DetectsTheCodeOfEachLine) {
  TCodeConv conv;
  int asked = 0;
  conv.OnAskSourceCode = [&](TCodeConv&, const std::string&, const std::string&, bool) {
    ++asked;
    return saFileSjis;
  };
  const std::string in = kNihonSjis + "\n" + kNihonEuc + "\n\x1B$B$\"\x1B(B\nabc\n" + kBothInvalid +
                         "\n" + kKanaBoth + "\n";
  // The file has lines invalid in each code, so the ambiguous line is copied as binary.
  EXPECT_EQ(ConvertData(conv, in, kcAuto, kcSjis, kcLF), kNihonSjis + "\n" + kNihonSjis +
                                                             "\n\x82\xA0\nabc\n" + kBothInvalid +
                                                             "\n" + kKanaBoth + "\n");
  EXPECT_TRUE(conv.NotSjis);
  EXPECT_TRUE(conv.NotEuc);
  EXPECT_EQ(asked, 0);

  // A JIS line of half-width katakana alone (7-bit, as nkf writes it) is JIS too, not ASCII
  // left with its escapes in the output.
  EXPECT_EQ(ConvertData(conv, "\x1B$B$\"\x1B(B\n\x1B(I1236\x1B(B\n", kcAuto, kcSjis, kcLF),
            "\x82\xA0\n\xB1\xB2\xB3\xB6\n");
}

TEST_F(TCodeConvFile, AmbiguousLinesFollowTheOtherLinesOrTheAnswer) {
  struct {
    const char* what;
    std::string in;
    TSourceAnswer answer;
    std::string out;  // converted to EUC
    int asked;
  } cases[] = {
      {"an EUC-only line makes the file EUC", kKanaBoth + "\n" + kNihonEuc + "\n", saFileSjis,
       kKanaBoth + "\n" + kNihonEuc + "\n", 0},
      {"a Shift_JIS-only line makes the file Shift_JIS", kKanaBoth + "\n" + kNihonSjis + "\n",
       saFileEuc, "\x8E\xB1\x8E\xB2\n" + kNihonEuc + "\n", 0},
      {"asked once, answer Shift_JIS", kKanaBoth + "\n" + kKanaBoth + "\n", saFileSjis,
       "\x8E\xB1\x8E\xB2\n\x8E\xB1\x8E\xB2\n", 1},
      {"asked once, answer EUC", kKanaBoth + "\n" + kKanaBoth + "\n", saFileEuc,
       kKanaBoth + "\n" + kKanaBoth + "\n", 1},
  };
  for (const auto& c : cases) {
    TCodeConv conv;
    int asked = 0;
    conv.OnAskSourceCode = [&](TCodeConv&, const std::string&, const std::string&, bool) {
      ++asked;
      return c.answer;
    };
    EXPECT_EQ(ConvertData(conv, c.in, kcAuto, kcEuc, kcLF), c.out) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

// UTF-8 lines among the detected ones. A line that reads as UTF-8 and also as Shift_JIS or
// EUC-JP is UTF-8 in a file whose every line reads as UTF-8, or when it holds kana; otherwise
// the Japanese codes are detected as before.
TEST_F(TCodeConvFile, DetectsUtf8Lines) {
  const std::string greek = "αβ";  // CE B1 CE B2: also ﾎｱﾎｲ in Shift_JIS, two EUC kanji
  const std::string greekEuc = "\xA6\xC1\xA6\xC2";
  const std::string greekAsKana = "\x8E\xCE\x8E\xB1\x8E\xCE\x8E\xB2";
  const std::string a = "あ";          // E3 81 82: neither Shift_JIS nor EUC-JP
  const std::string ai = "あい";       // also reads as Shift_JIS
  const std::string outline = "概要";  // also reads as EUC-JP, and holds no kana
  const std::string jisA = "\x1B$B$\"\x1B(B";
  struct {
    const char* what;
    std::string in;
    std::uint8_t to;
    std::string out;
    int asked;  // answered "this file is Shift_JIS"
    bool notUtf8;
  } cases[] = {
      {"a file that is UTF-8 throughout", greek + "\n" + ai + "\nabc\n" + a + "\n", kcEuc,
       greekEuc + "\n\xA4\xA2\xA4\xA4\nabc\n\xA4\xA2\n", 0, false},
      {"every code to UTF-8", kNihonSjis + "\n" + kNihonEuc + "\n" + jisA + "\n" + a + "\n", kcUtf8,
       "日本\n日本\nあ\nあ\n", 0, true},
      {"a UTF-8-only line in a Shift_JIS file", kNihonSjis + "\n" + a + "\n", kcEuc,
       kNihonEuc + "\n\xA4\xA2\n", 0, true},
      {"UTF-8 with kana that reads as Shift_JIS", kNihonSjis + "\n" + ai + "\n", kcUtf8,
       "日本\n" + ai + "\n", 0, true},
      // The file has lines that are not UTF-8, not Shift_JIS and not EUC-JP: an ambiguous line
      // is copied as binary, as before.
      {"ambiguous line in a file of every code",
       kNihonSjis + "\n" + kNihonEuc + "\n" + greek + "\n", kcEuc,
       kNihonEuc + "\n" + kNihonEuc + "\n" + greek + "\n", 0, true},
      {"ambiguous line asked about as before", kKanaBoth + "\n" + greek + "\n", kcEuc,
       "\x8E\xB1\x8E\xB2\n" + greekAsKana + "\n", 1, true},
      // The price of the rule: in an EUC-JP file, UTF-8 without kana that also reads as EUC-JP
      // is taken as EUC-JP.
      {"UTF-8 without kana in an EUC-JP file", kNihonEuc + "\n" + outline + "\n", kcUtf8,
       "日本\n" + ConvertKanjiString(outline, kcEuc, kcUtf8, false) + "\n", 0, true},
  };
  for (const auto& c : cases) {
    TCodeConv conv;
    int asked = 0;
    conv.OnAskSourceCode = [&](TCodeConv&, const std::string&, const std::string&, bool) {
      ++asked;
      return saFileSjis;
    };
    EXPECT_EQ(ConvertData(conv, c.in, kcAuto, c.to, kcLF), c.out) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(conv.NotUtf8, c.notUtf8) << c.what;
  }
}

// A character without a form in the target code keeps its whole line as it was, and the log
// line says so; every other line is converted.
TEST_F(TCodeConvFile, KeepsLinesWithoutAFormInTheTargetCode) {
  struct {
    const char* what;
    std::string in;
    std::uint8_t from, to;
    std::string out;
    TKeptLines kept;
    std::string note;
  } cases[] = {
      {"emoji to Shift_JIS",
       "あ\n😀 and 🍣\nい\n🍣\n",
       kcUtf8,
       kcSjis,
       "\x82\xA0\r\n😀 and 🍣\r\n\x82\xA2\r\n🍣\r\n",
       {2, 2, "😀"},
       " (S-JISで表せない文字「😀」などを含む 2 行は元のまま、最初は 2 行目)"},
      {"user-defined area to EUC",
       "a\n\xEE\x80\x80\n",
       kcUtf8,
       kcEuc,
       "a\n\xEE\x80\x80\n",
       {1, 2, "\xEE\x80\x80"},
       " (EUCで表せない文字「\xEE\x80\x80」などを含む 1 行は元のまま、最初は 2 行目)"},
      {"detected UTF-8 line to JIS",
       "\x93\xFA\n𠮷\n",
       kcAuto,
       kcJis,
       "\x1B$BF|\x1B(B\r𠮷\r",
       {1, 2, "𠮷"},
       " (JISで表せない文字「𠮷」などを含む 1 行は元のまま、最初は 2 行目)"},
      {"stray byte to EUC named by itself",
       "\xFFz\n",
       kcUtf8,
       kcEuc,
       "\xFFz\n",
       {1, 1, "\xFF"},
       " (EUCで表せない文字「\\xFF」などを含む 1 行は元のまま、最初は 1 行目)"},
      {"nothing kept", "あ\n", kcUtf8, kcSjis, "\x82\xA0\r\n", {}, ""},
  };
  for (const auto& c : cases) {
    TCodeConv conv;
    conv.TmpCoded = Path("tmpcoded");
    std::vector<std::string> log;
    conv.OnLog = [&](TCodeConv&, const std::string& line) { log.push_back(line); };
    const std::string src = Path("in\xFF.txt");
    Write(src, c.in);
    const std::string dst = conv.ConvFileToTemp(src, c.from, c.to);
    ASSERT_FALSE(dst.empty()) << c.what;
    EXPECT_EQ(Read(dst), c.out) << c.what;
    EXPECT_EQ(conv.KeptLines.count, c.kept.count) << c.what;
    EXPECT_EQ(conv.KeptLines.first, c.kept.first) << c.what;
    EXPECT_EQ(conv.KeptLines.character, c.kept.character) << c.what;
    EXPECT_EQ(
        log, std::vector<std::string>{"変換: " + dir_ + "/in\\xFF.txt →" + CodeName(c.to) + c.note})
        << c.what;
    fs::remove(dst);
  }
}

// The question shows the file's name and the line's start as text: the start read as Shift_JIS
// and, on request, as EUC-JP, each cut before a character that does not fit in 32 bytes.
TEST_F(TCodeConvFile, QuestionShowsNameAndLineAsText) {
  TCodeConv conv;
  std::vector<std::string> seen;
  conv.OnAskSourceCode = [&](TCodeConv& sender, const std::string& file, const std::string& line,
                             bool) {
    seen = {file, line, sender.QuestionLine(kcEuc), sender.QuestionLine(kcSjis)};
    return saFileEuc;
  };
  const std::string a30(30, 'a');
  const std::string in = "\t" + a30 + kKanaBoth + "\n";
  Write(Path("\xFFq.txt"), in);
  conv.SrcFile = Path("\xFFq.txt");
  conv.DstFile = Path("out");
  conv.FromCode = kcAuto;
  conv.ToCode = kcSjis;
  ASSERT_TRUE(conv.ConvertFile());
  const std::vector<std::string> expected = {"\\xFFq.txt", "\\x09" + a30 + "ｱ", "\\x09" + a30,
                                             "\\x09" + a30 + "ｱ"};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(conv.QuestionLine(kcSjis), "");  // only while asking
  EXPECT_EQ(AskSourceCodeText("ｱ"), "元コードはどちらですか\r\nｱ");
}

TEST_F(TCodeConvFile, AnswerForAllFilesLastsForTheObject) {
  const std::string longKana(40, '\xB1');
  const std::string in = longKana + "\n" + kKanaBoth + "\n";
  for (bool askAll : {true, false}) {
    TCodeConv conv;
    conv.AskAll = askAll;
    std::vector<std::string> questions;
    conv.OnAskSourceCode = [&](TCodeConv&, const std::string& file, const std::string& line,
                               bool allowAll) {
      questions.push_back(file + "|" + line + "|" + (allowAll ? "all" : "one"));
      return saAllSjis;
    };
    ConvertData(conv, in, kcAuto, kcEuc, kcLF);
    const std::string out = ConvertData(conv, in, kcAuto, kcEuc, kcLF);
    EXPECT_EQ(out.substr(0, 4), "\x8E\xB1\x8E\xB1");
    std::string kana32;
    for (int i = 0; i < 32; ++i)
      kana32 += "ｱ";
    const std::string first = "src|" + kana32 + "|" + (askAll ? "all" : "one");
    if (askAll) {
      EXPECT_EQ(questions, std::vector<std::string>{first});
      EXPECT_EQ(conv.ChoiceAll, kcSjis);
    } else {
      EXPECT_EQ(questions, (std::vector<std::string>{first, first}));
      EXPECT_EQ(conv.ChoiceAll, kcAscii);
    }
  }
}

TEST_F(TCodeConvFile, NoAnswerCopiesTheFileUnchanged) {
  TCodeConv conv;  // no asker
  const std::string in = "abc\r\n" + kKanaBoth + "\r\n";
  EXPECT_EQ(ConvertData(conv, in, kcAuto, kcEuc), in);
  EXPECT_TRUE(conv.SourceUndecided);
  EXPECT_EQ(conv.FromName, "バイナリ");
  EXPECT_EQ(conv.ToName, "バイナリ");
}

// Two file jobs at once, one waiting for its answer: neither disturbs the other, and an answer
// for all following files reaches the shared converter only through the job that got it.
TEST_F(TCodeConvFile, FileJobsKeepTheirOwnState) {
  TCodeConv shared;
  shared.AskAll = true;
  const std::string ambiguous = "abc\r\n" + kKanaBoth + "\r\n";
  auto waiting = shared.NewFileJob();
  ConvertData(*waiting, ambiguous, kcAuto, kcJis);
  ASSERT_TRUE(waiting->SourceUndecided);
  const std::string waitingSrc = waiting->SrcFile;

  auto other = shared.NewFileJob();
  Write(Path("other"), "plain\n");
  other->SrcFile = Path("other");
  other->DstFile = Path("other.out");
  other->FromCode = kcSjis;
  other->ToCode = kcEuc;
  ASSERT_TRUE(other->ConvertFile());

  EXPECT_EQ(waiting->SrcFile, waitingSrc);
  ASSERT_TRUE(waiting->ConvertFileWithAnswer(saAllEuc));
  EXPECT_EQ(shared.ChoiceAll, kcAscii);
  shared.KeepAnswersOf(*waiting);
  EXPECT_EQ(shared.ChoiceAll, kcEuc);
  EXPECT_EQ(shared.NewFileJob()->ChoiceAll, kcEuc);
}

// The question answered later, as a dialog answers from the event loop: the undecided run
// tells which line is in question, and the answer converts the file again from its start as if
// it had been given at once.
TEST_F(TCodeConvFile, AnswerGivenLaterConvertsAsAnAnswerGivenAtOnce) {
  const std::string in = "abc\r\n" + kKanaBoth + "\r\n";
  for (TSourceAnswer answer : {saFileEuc, saFileSjis}) {
    TCodeConv asked;
    asked.OnAskSourceCode = [answer](TCodeConv&, const std::string&, const std::string&, bool) {
      return answer;
    };
    const std::string atOnce = ConvertData(asked, in, kcAuto, kcJis);

    TCodeConv later;
    ConvertData(later, in, kcAuto, kcJis);
    ASSERT_TRUE(later.SourceUndecided);
    EXPECT_FALSE(later.QuestionLine(kcSjis).empty());
    ASSERT_TRUE(later.ConvertFileWithAnswer(answer));
    EXPECT_FALSE(later.SourceUndecided);
    EXPECT_EQ(Read(later.DstFile), atOnce) << answer;
    EXPECT_NE(atOnce, in);
  }
}

TEST_F(TCodeConvFile, OverlongLineMakesTheFileBinary) {
  const std::string line65535(65535, 'a');
  const std::string line65536(65536, 'a');
  const std::string kana = "\xB1\n";
  const std::string kanaEuc = "\x8E\xB1\r\n";
  struct {
    std::string in;
    std::string out;  // empty: an unchanged copy is expected
  } cases[] = {
      {kana + line65535 + "\n" + kana, kanaEuc + line65535 + "\r\n" + kanaEuc},
      {kana + line65535, kanaEuc + line65535},
      {kana + line65536 + "\n" + kana, ""},
      {kana + line65536, ""},
      {kana + line65535 + "\r" + "x" + std::string(70000, '\xB1') + "\n", ""},
  };
  for (const auto& c : cases) {
    TCodeConv conv;
    const std::string out = ConvertData(conv, c.in, kcSjis, kcEuc, kcCRLF);
    if (c.out.empty()) {
      EXPECT_TRUE(out == c.in);
      EXPECT_EQ(conv.FromCode, kcBinary);
      EXPECT_EQ(conv.ToCode, kcBinary);
      EXPECT_EQ(conv.ToName, "バイナリ");
    } else {
      EXPECT_TRUE(out == c.out);
      EXPECT_EQ(conv.ToName, "EUC");
    }
  }
}

// Splits like the converter does, in the simplest way, for a reference result.
std::vector<std::pair<std::string, bool>> SplitLines(const std::string& s) {
  std::vector<std::pair<std::string, bool>> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t e = s.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      lines.emplace_back(s.substr(i), false);
      break;
    }
    lines.emplace_back(s.substr(i, e - i), true);
    i = e + 1;
    if (s[e] == '\r' && i < s.size() && s[i] == '\n') ++i;
  }
  return lines;
}

// Several megabytes of lines of random lengths and line ends, one CR LF straddling the first
// read, against line-by-line string conversion: the buffer handling between reads.
TEST_F(TCodeConvFile, LargeFileMatchesLineByLineConversion) {
  std::mt19937 rng(12345);
  const std::string pieces[] = {"a", "xyz ", kNihonSjis, "\x82\xA0", "\xB6\xDE", "\x81\x40"};
  const char* ends[] = {"\r\n", "\n", "\r"};
  std::string in;
  auto addLine = [&](std::size_t length, const char* end) {
    std::string line;
    while (line.size() < length)
      line += pieces[rng() % 6];
    in += line + end;
  };
  while (in.size() < (1u << 20) - 60000)
    addLine(rng() % 300, ends[rng() % 3]);
  const std::size_t fill = (1u << 20) - 1 - in.size();
  in += std::string(fill, 'q') + "\r\n";  // the CR is the last byte of the first read
  while (in.size() < 5u << 20)
    addLine(rng() % 5 == 0 ? 60000 + rng() % 5000 : rng() % 200, ends[rng() % 3]);
  in += "tail";

  TCodeConv ref;
  ref.FromCode = kcSjis;
  ref.ToCode = kcEuc;
  ref.HanToZen = true;
  std::string expected;
  for (const auto& [line, hasEnd] : SplitLines(in)) {
    ref.InText = line;
    ref.ConvertString();
    expected += ref.OutText;
    if (hasEnd) expected += "\n";
  }
  TCodeConv conv;
  conv.HanToZen = true;
  const std::string out = ConvertData(conv, in, kcSjis, kcEuc, kcLF);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// Random bytes with NULs and every kind of line end: with line ends only, every byte of every
// line must come through; a 10 MB line makes the whole file an unchanged copy; escapes cut
// off at the end of a line end that line.
TEST_F(TCodeConvFile, HostileInput) {
  std::mt19937 rng(7);
  std::string random(1 << 20, '\0');
  for (char& c : random)
    c = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
  std::string expected;
  for (const auto& [line, hasEnd] : SplitLines(random))
    expected += line + (hasEnd && line.rfind('\x1A', 0) != 0 ? "\n" : "");
  TCodeConv conv;
  conv.OnAskSourceCode = [](TCodeConv&, const std::string&, const std::string&, bool) {
    return saFileSjis;
  };
  EXPECT_TRUE(ConvertData(conv, random, kcAuto, kcLineEndOnly, kcLF) == expected);
  // The same bytes converted: no failure, no answer needed beyond the scripted one.
  ConvertData(conv, random, kcAuto, kcJis, kcLF);
  EXPECT_FALSE(conv.SourceUndecided);

  const std::string huge = "a\n" + std::string(10 << 20, '\xB1') + "\nb\n";
  EXPECT_TRUE(ConvertData(conv, huge, kcAuto, kcEuc) == huge);
  EXPECT_EQ(conv.ToCode, kcBinary);

  EXPECT_EQ(ConvertData(conv, "ab\x1B$\nc\x1B(\nd\x1B\n\x1B$B\x24\n", kcJis, kcSjis, kcLF),
            "ab\nc\nd\n\n");
}

TEST_F(TCodeConvFile, SamePathUnreadableSourceAndAliases) {
  TCodeConv conv;
  Write(Path("f"), "a\r\n" + kNihonSjis + "\r\n");
  conv.SrcFile = conv.DstFile = Path("f");
  conv.FromCode = kcSjis;
  conv.ToCode = kcEuc;
  conv.SetLineEnd(0);
  EXPECT_TRUE(conv.ConvertFile());
  EXPECT_EQ(Read(Path("f")), "a\r\n" + kNihonSjis + "\r\n");

  // Another name of the same file: converted in place, nothing lost.
  conv.DstFile = dir_ + "/./f";
  EXPECT_TRUE(conv.ConvertFile());
  EXPECT_EQ(Read(Path("f")), "a\n" + kNihonEuc + "\n");

  Write(Path("keep"), "old");
  conv.SrcFile = Path("missing");
  conv.DstFile = Path("keep");
  EXPECT_FALSE(conv.ConvertFile());
  EXPECT_EQ(conv.FileError, ENOENT);
  EXPECT_EQ(Read(Path("keep")), "old");

  conv.SrcFile = Path("f");
  conv.DstFile = Path("nodir/out");
  EXPECT_FALSE(conv.ConvertFile());
  EXPECT_NE(conv.FileError, 0);
}

TEST_F(TCodeConvFile, ConvFileToTempNumbersLogsAndWidens) {
  TCodeConv conv;
  conv.TmpCoded = Path("tmpcoded");
  conv.OptionHanToZen = true;
  std::vector<std::string> log;
  conv.OnLog = [&](TCodeConv&, const std::string& line) { log.push_back(line); };
  Write(Path("in.txt"), "\xB6\xDE\r\n");
  conv.SetLineEnd(kcCRLF);  // replaced by the automatic mode
  EXPECT_EQ(conv.ConvFileToTemp(Path("in.txt"), kcSjis, kcEuc), Path("tmpcoded0"));
  EXPECT_EQ(Read(Path("tmpcoded0")), "\xA5\xAC\n");
  EXPECT_EQ(conv.ConvFileToTemp(Path("in.txt"), kcSjis, kcJis), Path("tmpcoded1"));
  EXPECT_EQ(Read(Path("tmpcoded1")), "\x1B$B%,\x1B(B\r");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "変換: " + Path("in.txt") + " →EUC");

  EXPECT_EQ(conv.ConvFileToTemp(Path("none.txt"), kcSjis, kcEuc), "");
  EXPECT_FALSE(fs::exists(Path("tmpcoded2")));
  EXPECT_EQ(log.back(), "変換: " + Path("none.txt") + " 失敗");

  conv.TmpCoded = Path("nodir/tmpcoded");
  EXPECT_EQ(conv.ConvFileToTemp(Path("in.txt"), kcSjis, kcEuc), "");
}

}  // namespace
}  // namespace kaminex
