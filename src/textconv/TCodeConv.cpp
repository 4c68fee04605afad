#include "textconv/TCodeConv.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/LocalFile.h"
#include "textconv/KanjiCodec.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

using u8 = std::uint8_t;

// Program texts (Shift_JIS).
const char kTextAuto[] = "自動判別";
const char kTextLineEndOnly[] = "改行コード";
const char kTextBinary[] = "バイナリ";
const char kTextConverted[] = "変換: ";
const char kTextArrow[] = "→";
const char kTextFailed[] = "失敗";
const char kTextWhichCode[] =  // 元コードはどちらですか
    "元コードはどちらですか";

// Bytes of the line shown with the question.
constexpr std::size_t kQuestionLineBytes = 32;

// Input is read in large blocks; the line-length rule still counts against BufSize.
constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kOutFlushAt = 1 << 20;

constexpr auto kShareNone = static_cast<std::uint16_t>(TFileShare::DenyNone);

bool IsConvertedPair(u8 from, u8 to) {
  switch (from) {
    case kcSjis:
      return to == kcJis || to == kcEuc || to == kcSamba;
    case kcEuc:
    case kcJis:
      return to == kcSjis || to == kcJis || to == kcEuc;
    case kcSamba:
      return to == kcSjis;
    default:
      return false;
  }
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Splits the source into lines (ended by CR, LF or CR LF) over large reads. A line stays
// contiguous in the buffer; one of BufSize bytes or more is reported instead of returned.
class TCodeConv::TLineReader {
 public:
  enum TResult { lrLine, lrEnd, lrTooLong, lrError };

  explicit TLineReader(TLocalFile& file) : file_(file), buf_(kReadBlock) {}

  bool Rewind() {
    pos_ = end_ = 0;
    eof_ = false;
    lf_ = cr_ = {};
    return file_.Seek(0, SEEK_SET) == 0;
  }

  // On lrLine, line/length hold the line without its end; hasEnd tells whether one followed.
  TResult Next(const u8*& line, std::size_t& length, bool& hasEnd) {
    for (;;) {
      const std::size_t lf = Find(lf_, '\n');
      const std::size_t cr = Find(cr_, '\r');
      const std::size_t stop = lf < cr ? lf : cr;
      if (stop < end_) {
        if (stop - pos_ >= static_cast<std::size_t>(BufSize)) return lrTooLong;
        // A CR at the end of what is read may be the first half of a CR LF.
        if (buf_[stop] == '\r' && stop + 1 == end_ && !eof_) {
          if (!Fill()) return lrError;
          continue;
        }
        line = buf_.data() + pos_;
        length = stop - pos_;
        hasEnd = true;
        pos_ = stop + 1;
        if (buf_[stop] == '\r' && pos_ < end_ && buf_[pos_] == '\n') ++pos_;
        return lrLine;
      }
      if (end_ - pos_ >= static_cast<std::size_t>(BufSize)) return lrTooLong;
      if (eof_) {
        if (pos_ == end_) return lrEnd;
        line = buf_.data() + pos_;
        length = end_ - pos_;
        hasEnd = false;
        pos_ = end_;
        return lrLine;
      }
      if (!Fill()) return lrError;
    }
  }

  int Error() const { return error_; }

 private:
  // Where the next c at or after pos_ is known to be: found at `at`, or none before `at`.
  // Remembered between lines so that a file with one kind of line end is scanned once for
  // the other kind, not once per line.
  struct TScan {
    std::size_t at = 0;
    bool found = false;
  };

  std::size_t Find(TScan& scan, u8 c) {
    if (scan.found && scan.at >= pos_) return scan.at;
    const std::size_t from = scan.found || scan.at < pos_ ? pos_ : scan.at;
    const void* hit = from < end_ ? std::memchr(buf_.data() + from, c, end_ - from) : nullptr;
    scan.found = hit != nullptr;
    scan.at = hit ? static_cast<std::size_t>(static_cast<const u8*>(hit) - buf_.data()) : end_;
    return scan.at;
  }

  void Rebase(TScan& scan) {
    if (scan.at >= pos_) {
      scan.at -= pos_;
    } else {
      scan = {};
    }
  }

  // Moves the unread rest to the front and reads more behind it.
  bool Fill() {
    if (pos_ > 0) {
      std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      Rebase(lf_);
      Rebase(cr_);
      end_ -= pos_;
      pos_ = 0;
    }
    const std::int64_t got = file_.Read(buf_.data() + end_, buf_.size() - end_);
    if (got < 0) {
      error_ = file_.LastError() ? file_.LastError() : EIO;
      return false;
    }
    if (got == 0) eof_ = true;
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  TLocalFile& file_;
  std::vector<u8> buf_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  int error_ = 0;
  TScan lf_;
  TScan cr_;
};

// Collects converted lines and writes them in large blocks.
class TCodeConv::TOutBuffer {
 public:
  explicit TOutBuffer(TLocalFile& file)
      : file_(file), buf_(kOutFlushAt + kanji::MaxConvertedSize(BufSize) + 2) {}

  // Room for a converted line of n source bytes and its line end.
  u8* Reserve(std::size_t n) {
    if (used_ + kanji::MaxConvertedSize(n) + 2 > buf_.size() && !Flush()) return nullptr;
    return buf_.data() + used_;
  }
  void Commit(std::size_t n) { used_ += n; }

  bool Flush() {
    if (used_ == 0) return true;
    const bool ok = file_.Write(buf_.data(), used_) == static_cast<std::int64_t>(used_);
    if (!ok) error_ = file_.LastError() ? file_.LastError() : EIO;
    used_ = 0;
    return ok;
  }
  int Error() const { return error_; }

 private:
  TLocalFile& file_;
  std::vector<u8> buf_;
  std::size_t used_ = 0;
  int error_ = 0;
};

TCodeConv::TCodeConv() = default;
TCodeConv::~TCodeConv() = default;

void TCodeConv::SetLineEnd(std::uint8_t mode) {
  if (mode == 0) {
    mode = ToCode == kcEuc ? kcLF : ToCode == kcJis ? kcCR : kcCRLF;
  }
  lineEnd_ = mode;
}

std::size_t TCodeConv::ConvertPiece(u8 from, u8 to, const u8* in, std::size_t n, u8* out) {
  using namespace kanji;
  switch (from) {
    case kcSjis:
      if (to == kcJis) return SjisToJis(in, n, out, HanToZen);
      if (to == kcEuc) return SjisToEuc(in, n, out, HanToZen);
      return SjisToSamba(in, n, out);
    case kcEuc:
      if (to == kcSjis) return EucToSjis(in, n, out);
      break;
    case kcJis:
      if (to == kcSjis) return JisToSjis(in, n, out);
      break;
    case kcSamba:
      return SambaToSjis(in, n, out);
    default:
      break;
  }
  // EUC to JIS and JIS to EUC go through Shift_JIS.
  if (scratch_.size() < n) scratch_.resize(n);
  const std::size_t mid =
      from == kcEuc ? EucToSjis(in, n, scratch_.data()) : JisToSjis(in, n, scratch_.data());
  return to == kcJis ? SjisToJis(scratch_.data(), mid, out, HanToZen)
                     : SjisToEuc(scratch_.data(), mid, out, HanToZen);
}

void TCodeConv::ConvertString() {
  if (ToCode == FromCode || ToCode == kcLineEndOnly || FromCode == kcAuto ||
      !IsConvertedPair(FromCode, ToCode)) {
    OutText = InText;
    return;
  }
  std::string out(kanji::MaxConvertedSize(InText.size()), '\0');
  const std::size_t n = ConvertPiece(FromCode, ToCode, reinterpret_cast<const u8*>(InText.data()),
                                     InText.size(), reinterpret_cast<u8*>(out.data()));
  out.resize(n);
  OutText = std::move(out);
}

std::uint8_t TCodeConv::AskSourceCode(const u8* line, std::size_t n) {
  const std::string lineStart(reinterpret_cast<const char*>(line),
                              n < kQuestionLineBytes ? n : kQuestionLineBytes);
  const TSourceAnswer answer =
      OnAskSourceCode ? OnAskSourceCode(*this, BaseName(SrcFile), lineStart, AskAll) : saNone;
  switch (answer) {
    case saFileEuc:
      Choice = kcEuc;
      break;
    case saFileSjis:
      Choice = kcSjis;
      break;
    case saAllEuc:
      Choice = kcEuc;
      if (AskAll) ChoiceAll = kcEuc;
      break;
    case saAllSjis:
      Choice = kcSjis;
      if (AskAll) ChoiceAll = kcSjis;
      break;
    default:
      SourceUndecided = true;
      return kcBinary;
  }
  return Choice;
}

std::uint8_t TCodeConv::CodeOfLine(const u8* line, std::size_t n) {
  if (FromCode != kcAuto) return FromCode;
  if (kanji::HasJisEscapes(line, n)) return kcJis;
  const long sjis = kanji::IsSjisText(line, n);
  const long euc = kanji::IsEucText(line, n);
  if (sjis < 0 && euc < 0) return kcBinary;
  if (euc < 0) return kcSjis;
  if (sjis < 0) return kcEuc;
  if (sjis == 0 && euc == 0) return kcAscii;
  if (Choice != kcAscii) return Choice;
  if (ChoiceAll != kcAscii) return Choice = ChoiceAll;
  if (NotSjis && !NotEuc) return kcEuc;
  if (NotEuc && !NotSjis) return kcSjis;
  if (NotSjis && NotEuc) return kcBinary;
  return AskSourceCode(line, n);
}

void TCodeConv::PreScan(TLineReader& reader) {
  NotSjis = NotEuc = false;
  const u8* line;
  std::size_t n;
  bool hasEnd;
  while (!(NotSjis && NotEuc) && reader.Next(line, n, hasEnd) == TLineReader::lrLine) {
    if (!NotSjis && kanji::IsSjisText(line, n) < 0) NotSjis = true;
    if (!NotEuc && kanji::IsEucText(line, n) < 0) NotEuc = true;
  }
}

bool TCodeConv::ConvertLines(TLineReader& reader, TOutBuffer& out, bool& copyWhole) {
  const u8* line;
  std::size_t n;
  bool hasEnd;
  for (;;) {
    switch (reader.Next(line, n, hasEnd)) {
      case TLineReader::lrEnd:
        return out.Flush();
      case TLineReader::lrTooLong:
        copyWhole = true;
        return true;
      case TLineReader::lrError:
        FileError = reader.Error();
        return false;
      case TLineReader::lrLine:
        break;
    }
    const u8 code = CodeOfLine(line, n);
    if (SourceUndecided) {
      copyWhole = true;  // undecided: the whole file is copied unchanged
      return true;
    }
    u8* dst = out.Reserve(n);
    if (dst == nullptr) {
      FileError = out.Error();
      return false;
    }
    std::size_t len;
    if (code != ToCode && IsConvertedPair(code, ToCode)) {
      len = ConvertPiece(code, ToCode, line, n, dst);
    } else {
      std::memcpy(dst, line, n);
      len = n;
    }
    const bool endOfFileMark = len > 0 && dst[0] == 0x1A;
    if (hasEnd && !endOfFileMark) {
      if (lineEnd_ == kcLF) {
        dst[len++] = '\n';
      } else if (lineEnd_ == kcCR) {
        dst[len++] = '\r';
      } else {
        dst[len++] = '\r';
        dst[len++] = '\n';
      }
    }
    out.Commit(len);
  }
}

namespace {

bool CopyWhole(TLocalFile& src, TLocalFile& dst, int& err) {
  if (src.Seek(0, SEEK_SET) != 0) {
    err = src.LastError() ? src.LastError() : EIO;
    return false;
  }
  std::vector<char> buf(kReadBlock);
  for (;;) {
    const std::int64_t got = src.Read(buf.data(), buf.size());
    if (got < 0) {
      err = src.LastError() ? src.LastError() : EIO;
      return false;
    }
    if (got == 0) return true;
    if (dst.Write(buf.data(), static_cast<std::size_t>(got)) != got) {
      err = dst.LastError() ? dst.LastError() : EIO;
      return false;
    }
  }
}

// Deletes and creates the file anew (not truncating: the name may be another link of the
// source, which is then still read through its open handle).
std::unique_ptr<TLocalFile> CreateAnew(const std::string& path, int& err) {
  DeleteFile(path);
  return TLocalFile::Create(path, kShareNone, err);
}

}  // namespace

bool TCodeConv::ConvertFile() {
  if (SrcFile == DstFile) return true;
  if (FromCode == kcLineEndOnly) FromCode = kcAuto;
  if (ToCode == kcAuto || ToCode == kcLineEndOnly) ToCode = FromCode;
  Choice = kcAscii;
  FileError = 0;
  SourceUndecided = false;

  int err = 0;
  auto src = TLocalFile::Open(SrcFile, TFileAccess::Read, kShareNone, err);
  if (!src) {
    FileError = err ? err : EIO;
    return false;
  }
  TLineReader reader(*src);
  if (FromCode == kcAuto) {
    PreScan(reader);
    if (!reader.Rewind()) {
      FileError = src->LastError() ? src->LastError() : EIO;
      return false;
    }
  }
  auto dst = CreateAnew(DstFile, err);
  if (!dst) {
    FileError = err ? err : EIO;
    return false;
  }

  bool binary = false;
  bool ok;
  {
    TOutBuffer out(*dst);
    ok = ConvertLines(reader, out, binary);
  }
  // A line too long for the buffer, or a line that could not be converted: an unchanged copy.
  if (ok && binary) {
    dst.reset();
    dst = CreateAnew(DstFile, err);
    ok = dst && CopyWhole(*src, *dst, err);
    if (!ok) FileError = err ? err : EIO;
    FromCode = ToCode = kcBinary;
  }
  FromName = CodeName(FromCode);
  ToName = CodeName(ToCode);
  return ok;
}

void TCodeConv::Log(const std::string& line) {
  if (OnLog) OnLog(*this, line);
}

std::string TCodeConv::ConvFileToTemp(const std::string& path, std::uint8_t from, std::uint8_t to) {
  const std::string dst = UniqueTempName(TmpCoded, "");
  if (dst.empty()) {
    Log(kTextConverted + path + " " + kTextFailed);
    return "";
  }
  FromCode = from;
  ToCode = to;
  SetLineEnd(0);
  SrcFile = path;
  DstFile = dst;
  HanToZen = OptionHanToZen;
  if (!ConvertFile()) {
    DeleteFile(dst);
    Log(kTextConverted + path + " " + kTextFailed);
    return "";
  }
  if (FromName.empty())
    Log(kTextConverted + path + " " + kTextBinary);
  else
    Log(kTextConverted + path + " " + kTextArrow + ToName);
  return dst;
}

void ConvText(TCodeConv& conv, std::string& text, std::uint8_t from, std::uint8_t to) {
  conv.HanToZen = false;
  conv.FromCode = from;
  conv.ToCode = to;
  conv.InText = text;
  conv.ConvertString();
  text = conv.OutText;
}

std::string CodeName(int kind) {
  switch (kind) {
    case kcAuto:
      return kTextAuto;
    case kcAscii:
      return "ASCII";
    case kcJis:
      return "JIS";
    case kcSjis:
      return "S-JIS";
    case kcEuc:
      return "EUC";
    case kcSamba:
      return "SAMBA";
    case kcLineEndOnly:
      return kTextLineEndOnly;
    case kcCR:
      return "CR";
    case kcLF:
      return "LF";
    case kcCRLF:
      return "CRLF";
    case kcBinary:
      return kTextBinary;
    default:
      return "";
  }
}

std::uint8_t CodeKindOfIndex(int index) {
  switch (index) {
    case 1:
      return kcEuc;
    case 2:
      return kcJis;
    case 3:
      return kcSamba;
    default:
      return kcLineEndOnly;  // no conversion
  }
}

std::string SourceAnswerCaption(TSourceAnswer answer) {
  switch (answer) {
    case saFileEuc:  // このファイルはEUC
      return "このファイルはEUC";
    case saFileSjis:  // このファイルはSJIS
      return "このファイルはSJIS";
    case saAllEuc:  // 以降すべてのファイルEUC
      return "以降すべてのファイルEUC";
    case saAllSjis:  // 以降すべてのファイルSJIS
      return "以降すべてのファイルSJIS";
    default:
      return "";
  }
}

std::string AskSourceCodeText(const std::string& lineStart) {
  return std::string(kTextWhichCode) + "\r\n" + lineStart;
}

}  // namespace kaminex
