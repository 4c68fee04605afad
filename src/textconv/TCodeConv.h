#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// Code kinds of the converter (bytes in the design, stored in options and host records).
enum TCodeKind : std::uint8_t {
  kcAuto = 0,
  kcAscii = 1,
  kcJis = 2,
  kcSjis = 3,
  kcEuc = 4,
  kcSamba = 5,
  kcLineEndOnly = 6,
  kcCR = 7,
  kcLF = 8,
  kcCRLF = 9,
  kcBinary = 10,
  kcUtf8 = 11,  // the local side's code on Linux
};

// Answers to "which code is the source?" (the four buttons of the question).
enum TSourceAnswer : std::uint8_t {
  saNone = 0,  // no answer: the file is copied unchanged and SourceUndecided is set
  saFileEuc,
  saFileSjis,
  saAllEuc,  // this and every following file; only honoured when AskAll is set
  saAllSjis,
};

class TCodeConv;

// Asks which code a line that is valid both as Shift_JIS and as EUC-JP is in. fileName is
// the source file's name without its folder and lineStart the first (up to 32) bytes of the
// line read as Shift_JIS, both as text for the screen (UTF-8, stray bytes escaped);
// sender.QuestionLine(kcEuc) gives the EUC-JP reading. allowAll tells whether the "all
// following files" answers are offered.
using TAskSourceCodeEvent = std::function<TSourceAnswer(
    TCodeConv& sender, const std::string& fileName, const std::string& lineStart, bool allowAll)>;
// One line for the message log.
using TConvLogEvent = std::function<void(TCodeConv& sender, const std::string& line)>;

// Lines that a file conversion wrote unchanged because a character of theirs has no form in
// the target code (an emoji going to Shift_JIS): such a line is kept whole and readable in its
// own code rather than losing the character or getting a stand-in.
struct TKeptLines {
  std::int64_t count = 0;
  std::int64_t first = 0;  // number of the first such line, from 1
  std::string character;   // its first character without a form (UTF-8)
};

// The kanji code converter: string mode (ConvertString) and file mode (ConvertFile).
class TCodeConv {
 public:
  // File mode: paths, the file system's bytes.
  std::string SrcFile;
  std::string DstFile;
  std::uint8_t FromCode = kcSjis;
  std::uint8_t ToCode = kcSjis;
  std::string InText;
  std::string OutText;
  bool HanToZen = false;
  // The user's answer for the current file / for all following files: kcSjis, kcEuc, or
  // kcAscii for none.
  std::uint8_t Choice = kcAscii;
  std::uint8_t ChoiceAll = kcAscii;
  // Set by the pre-scan of an auto-detected file: some line is not valid in that code.
  bool NotSjis = false;
  bool NotEuc = false;
  bool NotUtf8 = false;
  bool AskAll = false;
  // Display names of FromCode and ToCode after a file conversion.
  std::string FromName;
  std::string ToName;

  // Base of ConvFileToTemp's files: the program directory followed by "/tmpcoded".
  std::string TmpCoded;
  // The "HanToZen" option, which ConvFileToTemp applies.
  bool OptionHanToZen = false;

  // Outcome of the last ConvertFile beyond the design's: an errno value when the file could
  // not be read or written (0 otherwise), and whether a line's code stayed undecided because
  // the question got no answer (the file was then copied unchanged).
  int FileError = 0;
  bool SourceUndecided = false;
  TKeptLines KeptLines;

  TAskSourceCodeEvent OnAskSourceCode;
  TConvLogEvent OnLog;

  static constexpr std::int32_t BufSize = 65536;

  TCodeConv();
  ~TCodeConv();
  TCodeConv(const TCodeConv&) = delete;
  TCodeConv& operator=(const TCodeConv&) = delete;

  // Line-end mode kcCR, kcLF or kcCRLF. Setting 0 picks the mode from ToCode now: EUC and UTF-8
  // give LF, JIS gives CR, anything else CR LF; a later change of ToCode keeps it.
  std::uint8_t LineEnd() const { return lineEnd_; }
  void SetLineEnd(std::uint8_t mode);

  // OutText = InText converted from FromCode to ToCode (ConvertKanjiString); no detection in
  // string mode.
  void ConvertString();

  // Converts SrcFile into DstFile line by line (detecting each line's code when FromCode is
  // kcAuto), rewriting every line end; falls back to an unchanged copy for lines of BufSize
  // bytes or more. Nothing happens when both paths are the same text. False (with FileError)
  // when the source cannot be read or the destination not written; an unreadable source
  // leaves DstFile untouched. Lines kept unchanged are counted in KeptLines.
  bool ConvertFile();
  // The question without a loop of its own: run ConvertFile with no OnAskSourceCode; when it
  // comes back with SourceUndecided, ask (QuestionLine tells the line, the answer may come
  // later from the event loop) and call this with the answer: the file is converted again from
  // its start, the answer taking the place of the question.
  bool ConvertFileWithAnswer(TSourceAnswer answer);

  // A converter of its own for one file job, which may wait for its question while others
  // convert: it starts from this one's settings and the answers for all following files, and
  // hands a new such answer back with KeepAnswersOf when it is done.
  std::unique_ptr<TCodeConv> NewFileJob() const;
  void KeepAnswersOf(const TCodeConv& job);

  // Converts path into a new numbered file TmpCoded<n> and logs the conversion; returns the
  // new file's path, or "" (and no file) when the conversion failed.
  // lineEnd as SetLineEnd takes it (0: by the target code).
  std::string ConvFileToTemp(const std::string& path, std::uint8_t from, std::uint8_t to,
                             std::uint8_t lineEnd = 0);

  // The log line of the last file conversion of path: "変換: " path " →" ToName, with a note
  // of the lines kept unchanged.
  std::string ConvertedLogLine(const std::string& path) const;

  // While the question is asked, and after a conversion that stayed undecided: the start of
  // the line in question (up to 32 bytes, cut at a character) read as kcSjis or kcEuc, as text
  // for the screen.
  std::string QuestionLine(std::uint8_t code) const;

 private:
  class TLineReader;
  class TOutBuffer;

  std::uint8_t lineEnd_ = 0;
  std::vector<std::uint8_t> scratch_;
  std::string questionLine_;

  std::uint8_t CodeOfLine(const std::uint8_t* line, std::size_t n);
  std::uint8_t AskSourceCode(const std::uint8_t* line, std::size_t n);
  std::uint8_t TakeAnswer(TSourceAnswer answer);
  TSourceAnswer presetAnswer_ = saNone;
  std::uint8_t requestedFrom_ = kcSjis, requestedTo_ = kcSjis;
  void PreScan(TLineReader& reader);
  bool ConvertLines(TLineReader& reader, TOutBuffer& out, bool& copyWhole);
  void Log(const std::string& line);
};

// text converted from one code kind to another: Shift_JIS, EUC, JIS, SAMBA and UTF-8 (EUC, JIS
// and SAMBA reach UTF-8 through Shift_JIS). text comes back unchanged when the codes are equal,
// `to` is kcLineEndOnly, `from` is kcAuto, the pair is not converted, or a character has no
// form in `to`. Bytes that form no character are kept (to and from UTF-8) or taken through the
// pair arithmetic (between the Japanese codes). hanToZen widens half-width katakana on the way
// to JIS or EUC.
std::string ConvertKanjiString(std::string_view text, std::uint8_t from, std::uint8_t to,
                               bool hanToZen);

// String mode with HanToZen off, for names; replaces text. The converter's members are left
// alone, so that a name converted meanwhile cannot disturb a file conversion.
void ConvText(TCodeConv& conv, std::string& text, std::uint8_t from, std::uint8_t to);
std::string CodeName(int kind);
// Host setting index (NameCode, FileCode) to code kind.
TCodeKind CodeKindOfIndex(int index);
// Caption of an answer's button.
std::string SourceAnswerCaption(TSourceAnswer answer);
// "元コードはどちらですか" CR LF and the start of the line: the question's text.
std::string AskSourceCodeText(const std::string& lineStart);

}  // namespace kaminex
