#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kaminex {

// Code kinds of the converter (bytes in the design, stored in options and host records).
enum : std::uint8_t {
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
// the source file's name without its folder; lineStart the first (up to 32) bytes of the line
// in its unknown code; allowAll tells whether the "all following files" answers are offered.
using TAskSourceCodeEvent = std::function<TSourceAnswer(
    TCodeConv& sender, const std::string& fileName, const std::string& lineStart, bool allowAll)>;
// One line for the message log (Shift_JIS).
using TConvLogEvent = std::function<void(TCodeConv& sender, const std::string& line)>;

// The kanji code converter: string mode (ConvertString) and file mode (ConvertFile).
class TCodeConv {
 public:
  // File mode: paths (Shift_JIS texts).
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

  TAskSourceCodeEvent OnAskSourceCode;
  TConvLogEvent OnLog;

  static constexpr std::int32_t BufSize = 65536;

  TCodeConv();
  ~TCodeConv();
  TCodeConv(const TCodeConv&) = delete;
  TCodeConv& operator=(const TCodeConv&) = delete;

  // Line-end mode kcCR, kcLF or kcCRLF. Setting 0 picks the mode from ToCode now: EUC gives
  // LF, JIS gives CR, anything else CR LF; a later change of ToCode keeps it.
  std::uint8_t LineEnd() const { return lineEnd_; }
  void SetLineEnd(std::uint8_t mode);

  // OutText = InText converted from FromCode to ToCode; no detection in string mode.
  void ConvertString();

  // Converts SrcFile into DstFile line by line (detecting each line's code when FromCode is
  // kcAuto), rewriting every line end; falls back to an unchanged copy for lines of BufSize
  // bytes or more. Nothing happens when both paths are the same text. False (with FileError)
  // when the source cannot be read or the destination not written; an unreadable source
  // leaves DstFile untouched.
  bool ConvertFile();

  // Converts path into a new numbered file TmpCoded<n> and logs the conversion; returns the
  // new file's path, or "" (and no file) when the conversion failed.
  std::string ConvFileToTemp(const std::string& path, std::uint8_t from, std::uint8_t to);

 private:
  class TLineReader;
  class TOutBuffer;

  std::uint8_t lineEnd_ = 0;
  std::vector<std::uint8_t> scratch_;

  std::size_t ConvertPiece(std::uint8_t from, std::uint8_t to, const std::uint8_t* in,
                           std::size_t n, std::uint8_t* out);
  std::uint8_t CodeOfLine(const std::uint8_t* line, std::size_t n);
  std::uint8_t AskSourceCode(const std::uint8_t* line, std::size_t n);
  void PreScan(TLineReader& reader);
  bool ConvertLines(TLineReader& reader, TOutBuffer& out, bool& copyWhole);
  void Log(const std::string& line);
};

// String mode on the given converter with HanToZen off; replaces text.
void ConvText(TCodeConv& conv, std::string& text, std::uint8_t from, std::uint8_t to);
std::string CodeName(int kind);
// Host setting index (NameCode, FileCode) to code kind.
std::uint8_t CodeKindOfIndex(int index);
// Shift_JIS caption of an answer's button.
std::string SourceAnswerCaption(TSourceAnswer answer);
// "元コードはどちらですか" CR LF and the start of the line: the question's text.
std::string AskSourceCodeText(const std::string& lineStart);

}  // namespace kaminex
