#include "textconv/TCodeConv.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/LocalFile.h"
#include "textconv/KanjiCodec.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

using u8 = std::uint8_t;

const char kTextAuto[] = "自動判別";
const char kTextLineEndOnly[] = "改行コード";
const char kTextBinary[] = "バイナリ";
const char kTextConverted[] = "変換: ";
const char kTextArrow[] = "→";
const char kTextFailed[] = "失敗";
const char kTextWhichCode[] = "元コードはどちらですか";

// Bytes of the line shown with the question.
constexpr std::size_t kQuestionLineBytes = 32;

// Input is read in large blocks; the line-length rule still counts against BufSize.
constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kOutFlushAt = 1 << 20;

constexpr auto kShareNone = static_cast<std::uint16_t>(TFileShare::DenyNone);

bool IsConvertedPair(u8 from, u8 to) {
  switch (from) {
    case kcSjis:
      return to == kcJis || to == kcEuc || to == kcSamba || to == kcUtf8;
    case kcEuc:
    case kcJis:
      return to == kcSjis || to == kcJis || to == kcEuc || to == kcUtf8;
    case kcSamba:
      return to == kcSjis || to == kcUtf8;
    case kcUtf8:
      return to == kcSjis || to == kcJis || to == kcEuc || to == kcSamba;
    default:
      return false;
  }
}

std::string_view View(const u8* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}
const u8* Bytes(const std::string& s) {
  return reinterpret_cast<const u8*>(s.data());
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
    mode = ToCode == kcEuc || ToCode == kcUtf8 ? kcLF : ToCode == kcJis ? kcCR : kcCRLF;
  }
  lineEnd_ = mode;
}

namespace {

std::size_t FromSjis(u8 to, const u8* in, std::size_t n, u8* out, bool hanToZen) {
  switch (to) {
    case kcJis:
      return kanji::SjisToJis(in, n, out, hanToZen);
    case kcEuc:
      return kanji::SjisToEuc(in, n, out, hanToZen);
    default:
      return kanji::SjisToSamba(in, n, out);
  }
}

// The Shift_JIS form of a piece in EUC, JIS or SAMBA, in scratch.
std::string_view ToSjis(u8 from, const u8* in, std::size_t n, std::vector<u8>& scratch) {
  if (scratch.size() < n) scratch.resize(n);
  u8* mid = scratch.data();
  const std::size_t m = from == kcEuc   ? kanji::EucToSjis(in, n, mid)
                        : from == kcJis ? kanji::JisToSjis(in, n, mid)
                                        : kanji::SambaToSjis(in, n, mid);
  return View(mid, m);
}

std::size_t Put(std::string_view bytes, u8* out) {
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return bytes.size();
}

// NEC-selected twins (rows ED and EE) of the IBM extension codes FA40-FC4B that CP932 gives
// for characters such as 髙 or ⅰ. The twins lie in the pair arithmetic's range and are what
// EUC and JIS carry for these characters (as nkf writes them); the IBM codes are not.
class TIbmTwins {
 public:
  static const TIbmTwins& Get() {
    static const TIbmTwins twins;
    return twins;
  }
  // 0 when the code has no twin.
  std::uint16_t Twin(u8 lead, u8 trail) const {
    return lead >= kFirst && lead <= kLast ? twin_[(lead - kFirst) << 8 | trail] : 0;
  }

 private:
  static constexpr u8 kFirst = 0xFA;
  static constexpr u8 kLast = 0xFC;
  std::vector<std::uint16_t> twin_ = std::vector<std::uint16_t>((kLast + 1 - kFirst) << 8, 0);

  TIbmTwins() {
    std::unordered_map<std::string, std::uint16_t> necSelected;
    for (int lead = 0xED; lead <= 0xEE; ++lead)
      for (int trail = 0x40; trail <= 0xFC; ++trail)
        if (auto c = SjisToUtf8(Pair(lead, trail))) necSelected.emplace(*c, lead << 8 | trail);
    for (int lead = kFirst; lead <= kLast; ++lead)
      for (int trail = 0x40; trail <= 0xFC; ++trail)
        if (auto c = SjisToUtf8(Pair(lead, trail))) {
          auto it = necSelected.find(*c);
          if (it != necSelected.end()) twin_[(lead - kFirst) << 8 | trail] = it->second;
        }
  }
  static std::string Pair(int lead, int trail) {
    return {static_cast<char>(lead), static_cast<char>(trail)};
  }
};

// Makes the Shift_JIS form of a UTF-8 piece fit for EUC and JIS: IBM extension codes become
// their twins; a character that has neither (the user-defined rows F0-F9) has no form there,
// and is returned (UTF-8) in *unmappable.
bool FitForJis(std::string& sjis, std::string* unmappable) {
  const TIbmTwins& twins = TIbmTwins::Get();
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    const auto lead = static_cast<u8>(sjis[i]);
    if (lead < 0x80 || (lead > 0x9F && lead < 0xE0) || i + 1 == sjis.size()) continue;
    const auto trail = static_cast<u8>(sjis[++i]);
    if (lead < 0xF0) continue;
    const std::uint16_t twin = twins.Twin(lead, trail);
    if (twin == 0) {
      // A stray byte of the UTF-8 text (kept as it was) is named by itself.
      const std::string_view code = std::string_view(sjis).substr(i - 1, 2);
      if (unmappable) *unmappable = SjisToUtf8(code).value_or(std::string(code.substr(0, 1)));
      return false;
    }
    sjis[i - 1] = static_cast<char>(twin >> 8);
    sjis[i] = static_cast<char>(twin & 0xFF);
  }
  return true;
}

// Converts one piece of text (a line, a string) between two codes of IsConvertedPair into out
// (room for MaxConvertedSize(n)) and returns its length; nullopt (and the character in
// *unmappable) when a character has no form in `to`.
std::optional<std::size_t> ConvertPiece(u8 from, u8 to, const u8* in, std::size_t n, u8* out,
                                        bool hanToZen, std::string* unmappable,
                                        std::vector<u8>& scratch) {
  if (from == kcUtf8) {
    // Bytes that are no UTF-8 stay as they are: dropped, they could never come back.
    std::optional<std::string> sjis = Utf8ToSjisName(View(in, n), unmappable);
    if (!sjis) return std::nullopt;
    if (to == kcSjis) return Put(*sjis, out);
    if (to != kcSamba && !FitForJis(*sjis, unmappable)) return std::nullopt;
    return FromSjis(to, Bytes(*sjis), sjis->size(), out, hanToZen);
  }
  if (to == kcUtf8)
    return Put(SjisToUtf8Name(from == kcSjis ? View(in, n) : ToSjis(from, in, n, scratch)), out);
  if (from == kcSjis) return FromSjis(to, in, n, out, hanToZen);
  const std::string_view sjis = ToSjis(from, in, n, scratch);
  if (to == kcSjis) return Put(sjis, out);
  // EUC to JIS and JIS to EUC go through Shift_JIS.
  return FromSjis(to, reinterpret_cast<const u8*>(sjis.data()), sjis.size(), out, hanToZen);
}

// Whether a line holds the UTF-8 form of a kana or Japanese punctuation (U+3000 to U+30FF),
// which EUC-JP bytes can never form and Shift_JIS bytes almost never do.
bool HoldsUtf8Kana(const u8* p, std::size_t n) {
  const u8* end = p + n;
  for (const u8* e = p; (e = static_cast<const u8*>(std::memchr(e, 0xE3, end - e))) != nullptr;
       ++e) {
    if (end - e >= 3 && e[1] >= 0x80 && e[1] <= 0x83) return true;
  }
  return false;
}

}  // namespace

std::string ConvertKanjiString(std::string_view text, std::uint8_t from, std::uint8_t to,
                               bool hanToZen) {
  if (to == from || to == kcLineEndOnly || from == kcAuto || !IsConvertedPair(from, to))
    return std::string(text);
  std::vector<u8> scratch;
  std::string out(kanji::MaxConvertedSize(text.size()), '\0');
  const std::optional<std::size_t> n =
      ConvertPiece(from, to, reinterpret_cast<const u8*>(text.data()), text.size(),
                   reinterpret_cast<u8*>(out.data()), hanToZen, nullptr, scratch);
  if (!n) return std::string(text);
  out.resize(*n);
  return out;
}

void TCodeConv::ConvertString() {
  OutText = ConvertKanjiString(InText, FromCode, ToCode, HanToZen);
}

std::uint8_t TCodeConv::AskSourceCode(const u8* line, std::size_t n) {
  questionLine_.assign(reinterpret_cast<const char*>(line),
                       n < kQuestionLineBytes ? n : kQuestionLineBytes);
  if (presetAnswer_ != saNone) return TakeAnswer(std::exchange(presetAnswer_, saNone));
  const TSourceAnswer answer =
      OnAskSourceCode
          ? OnAskSourceCode(*this, DisplayText(BaseName(SrcFile)), QuestionLine(kcSjis), AskAll)
          : saNone;
  const std::uint8_t code = TakeAnswer(answer);
  // Kept for an answer that comes later (ConvertFileWithAnswer).
  if (!SourceUndecided) questionLine_.clear();
  return code;
}

std::uint8_t TCodeConv::TakeAnswer(TSourceAnswer answer) {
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

std::unique_ptr<TCodeConv> TCodeConv::NewFileJob() const {
  auto job = std::make_unique<TCodeConv>();
  job->ChoiceAll = ChoiceAll;
  job->AskAll = AskAll;
  job->TmpCoded = TmpCoded;
  job->OptionHanToZen = OptionHanToZen;
  job->OnAskSourceCode = OnAskSourceCode;
  job->OnLog = OnLog;
  return job;
}

void TCodeConv::KeepAnswersOf(const TCodeConv& job) {
  if (job.ChoiceAll != kcAscii) ChoiceAll = job.ChoiceAll;
}

bool TCodeConv::ConvertFileWithAnswer(TSourceAnswer answer) {
  presetAnswer_ = answer;
  // The undecided run fell back to a copy, which changed the codes.
  FromCode = requestedFrom_;
  ToCode = requestedTo_;
  const bool ok = ConvertFile();
  presetAnswer_ = saNone;
  return ok;
}

std::string TCodeConv::QuestionLine(std::uint8_t code) const {
  // Cut before a character that does not fit whole, so that the reading ends cleanly.
  const auto* p = reinterpret_cast<const u8*>(questionLine_.data());
  std::size_t cut = 0;
  while (cut < questionLine_.size()) {
    const u8 b = p[cut];
    const bool pair = code == kcEuc ? b == 0x8E || (b >= 0xA1 && b <= 0xFE)
                                    : (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
    if (pair && cut + 2 > questionLine_.size()) break;
    cut += pair ? 2 : 1;
  }
  const std::string_view piece(questionLine_.data(), cut);
  std::vector<u8> scratch;
  return DisplayText(SjisToUtf8Name(code == kcEuc ? ToSjis(kcEuc, p, cut, scratch) : piece));
}

// A line's code when the file's code is to be detected. UTF-8 text often passes for Shift_JIS
// or EUC-JP line by line, while real Shift_JIS and EUC-JP text is rarely valid UTF-8. So a line
// that reads as UTF-8 is taken as UTF-8 when it is neither of the two, when every line of the
// file reads as UTF-8, or when it holds kana; every other line is detected as before.
std::uint8_t TCodeConv::CodeOfLine(const u8* line, std::size_t n) {
  if (FromCode != kcAuto) return FromCode;
  if (kanji::HasJisEscapes(line, n)) return kcJis;
  const long sjis = kanji::IsSjisText(line, n);
  const long euc = kanji::IsEucText(line, n);
  if (sjis == 0 && euc == 0) return kcAscii;
  const bool japanese = sjis >= 0 || euc >= 0;
  if ((!japanese || !NotUtf8 || HoldsUtf8Kana(line, n)) && IsValidUtf8(View(line, n)))
    return kcUtf8;
  if (!japanese) return kcBinary;
  if (euc < 0) return kcSjis;
  if (sjis < 0) return kcEuc;
  if (Choice != kcAscii) return Choice;
  if (ChoiceAll != kcAscii) return Choice = ChoiceAll;
  if (NotSjis && !NotEuc) return kcEuc;
  if (NotEuc && !NotSjis) return kcSjis;
  if (NotSjis && NotEuc) return kcBinary;
  return AskSourceCode(line, n);
}

void TCodeConv::PreScan(TLineReader& reader) {
  NotSjis = NotEuc = NotUtf8 = false;
  const u8* line;
  std::size_t n;
  bool hasEnd;
  while (!(NotSjis && NotEuc && NotUtf8) && reader.Next(line, n, hasEnd) == TLineReader::lrLine) {
    if (!NotSjis && kanji::IsSjisText(line, n) < 0) NotSjis = true;
    if (!NotEuc && kanji::IsEucText(line, n) < 0) NotEuc = true;
    if (!NotUtf8 && !IsValidUtf8(View(line, n))) NotUtf8 = true;
  }
}

bool TCodeConv::ConvertLines(TLineReader& reader, TOutBuffer& out, bool& copyWhole) {
  const u8* line;
  std::size_t n;
  bool hasEnd;
  std::int64_t number = 0;
  std::string unmappable;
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
    ++number;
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
    std::optional<std::size_t> len;
    if (code != ToCode && IsConvertedPair(code, ToCode)) {
      len = ConvertPiece(code, ToCode, line, n, dst, HanToZen, &unmappable, scratch_);
      if (!len && KeptLines.count++ == 0) {
        KeptLines.first = number;
        KeptLines.character = unmappable;
      }
    }
    if (!len) {
      std::memcpy(dst, line, n);
      len = n;
    }
    std::size_t end = *len;
    const bool endOfFileMark = end > 0 && dst[0] == 0x1A;
    if (hasEnd && !endOfFileMark) {
      if (lineEnd_ == kcLF) {
        dst[end++] = '\n';
      } else if (lineEnd_ == kcCR) {
        dst[end++] = '\r';
      } else {
        dst[end++] = '\r';
        dst[end++] = '\n';
      }
    }
    out.Commit(end);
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
  requestedFrom_ = FromCode;
  requestedTo_ = ToCode;
  if (FromCode == kcLineEndOnly) FromCode = kcAuto;
  if (ToCode == kcAuto || ToCode == kcLineEndOnly) ToCode = FromCode;
  Choice = kcAscii;
  FileError = 0;
  SourceUndecided = false;
  questionLine_.clear();
  KeptLines = {};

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
    KeptLines = {};
  }
  FromName = CodeName(FromCode);
  ToName = CodeName(ToCode);
  return ok;
}

void TCodeConv::Log(const std::string& line) {
  if (OnLog) OnLog(*this, line);
}

std::string TCodeConv::ConvFileToTemp(const std::string& path, std::uint8_t from, std::uint8_t to,
                                      std::uint8_t lineEnd) {
  const std::string dst = UniqueTempName(TmpCoded, "");
  if (dst.empty()) {
    Log(kTextConverted + DisplayText(path) + " " + kTextFailed);
    return "";
  }
  FromCode = from;
  ToCode = to;
  SetLineEnd(lineEnd);
  SrcFile = path;
  DstFile = dst;
  HanToZen = OptionHanToZen;
  if (!ConvertFile()) {
    DeleteFile(dst);
    Log(kTextConverted + DisplayText(path) + " " + kTextFailed);
    return "";
  }
  Log(ConvertedLogLine(path));
  return dst;
}

std::string TCodeConv::ConvertedLogLine(const std::string& path) const {
  if (FromName.empty()) return kTextConverted + DisplayText(path) + " " + kTextBinary;
  std::string line = kTextConverted + DisplayText(path) + " " + kTextArrow + ToName;
  if (KeptLines.count > 0) {
    line += " (" + ToName + "で表せない文字「" + DisplayText(KeptLines.character) +
            "」などを含む " + std::to_string(KeptLines.count) + " 行は元のまま、最初は " +
            std::to_string(KeptLines.first) + " 行目)";
  }
  return line;
}

void ConvText(TCodeConv& /*conv*/, std::string& text, std::uint8_t from, std::uint8_t to) {
  text = ConvertKanjiString(text, from, to, false);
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
    case kcUtf8:
      return "UTF-8";
    default:
      return "";
  }
}

TCodeKind CodeKindOfIndex(int index) {
  switch (index) {
    case 1:
      return kcEuc;
    case 2:
      return kcJis;
    case 3:
      return kcSamba;
    case 4:
      return kcUtf8;
    default:
      return kcLineEndOnly;  // no conversion
  }
}

std::string SourceAnswerCaption(TSourceAnswer answer) {
  switch (answer) {
    case saFileEuc:
      return "このファイルはEUC";
    case saFileSjis:
      return "このファイルはSJIS";
    case saAllEuc:
      return "以降すべてのファイルEUC";
    case saAllSjis:
      return "以降すべてのファイルSJIS";
    default:
      return "";
  }
}

std::string AskSourceCodeText(const std::string& lineStart) {
  return std::string(kTextWhichCode) + "\r\n" + lineStart;
}

}  // namespace kaminex
