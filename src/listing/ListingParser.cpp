#include "listing/ListingParser.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/LocalFile.h"
#include "textconv/DateText.h"
#include "textconv/TCodeConv.h"

namespace kaminex {
namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr std::string_view kMonthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};

// The Japanese date words of one code. The colon is the same byte in every code.
struct TDateWordSet {
  std::string_view month, year, day, hour, minute;
};

constexpr TDateWordSet kDateWords[] = {
    // 月 年 日 時 分 in Shift_JIS
    {"\x8C\x8E", "\x94\x4E", "\x93\xFA", "\x8E\x9E", "\x95\xAA"},
    // in EUC-JP
    {"\xB7\xEE", "\xC7\xAF", "\xC6\xFC", "\xBB\xFE", "\xCA\xAC"},
    // in JIS, each between ESC $ B and ESC ( B
    {"\x1B$B7n\x1B(B", "\x1B$BG/\x1B(B", "\x1B$BF|\x1B(B", "\x1B$B;~\x1B(B", "\x1B$BJ,\x1B(B"},
    // in UTF-8, as "ls -l" writes them on a server in a Japanese UTF-8 locale
    {"月", "年", "日", "時", "分"},
};
constexpr int kDateWordCodes = static_cast<int>(std::size(kDateWords));

constexpr std::string_view kTotalSjis = "\x91\x8D";               // 総
constexpr std::string_view kGrandTotalSjis = "\x8D\x87\x8C\x76";  // 合計
constexpr std::string_view kTotalUtf8 = "総";
constexpr std::string_view kGrandTotalUtf8 = "合計";
// Enough of a first line to see whether its converted form begins with a total word.
constexpr std::size_t kHeaderProbeBytes = 4096;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char LowerAsciiChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// True when char n (1-based) of t exists and is c.
bool CharAt(std::string_view t, std::size_t n, char c) {
  return n <= t.size() && t[n - 1] == c;
}

bool StartsWithNoCase(std::string_view s, std::string_view lowerPrefix) {
  if (s.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    if (LowerAsciiChar(s[i]) != lowerPrefix[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view s, std::string_view lower) {
  return s.size() == lower.size() && StartsWithNoCase(s, lower);
}

// ESC opens every JIS kanji run; trimming it would corrupt the name it starts.
bool IsTrimmed(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b <= 0x20 && b != 0x1B;
}

// Blanks and control characters at both ends go.
std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsTrimmed(s[b]))
    ++b;
  while (e > b && IsTrimmed(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

std::string_view TrimEnd(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1]))
    --e;
  return s.substr(0, e);
}

// 1-based position of the first occurrence, 0 when absent.
std::size_t Pos(std::string_view s, std::string_view word) {
  const std::size_t p = s.find(word);
  return p == npos ? 0 : p + 1;
}

int MonthIndex(std::string_view token) {
  if (token.size() != 3) return -1;
  for (int i = 0; i < 12; ++i) {
    if (EqualsNoCase(token, kMonthNames[i])) return i;
  }
  return -1;
}

// A size text that survives: an optionally signed decimal number that fits 64 bits.
bool IsSizeNumber(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}

bool IsDroppedName(std::string_view name) {
  return name.empty() || name == "." || name == ".." || name == "/";
}

// Which code's date words the line uses: the first of its first six words that contains 月
// decides. -1 when none does.
int SelectDateWordCode(std::string_view line) {
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (int words = 0; words < 6; ++words) {
    while (i < n && line[i] == ' ')
      ++i;
    if (i >= n) break;
    const std::size_t start = i;
    bool mayHold = false;
    while (i < n && line[i] != ' ') {
      const auto c = static_cast<unsigned char>(line[i]);
      mayHold = mayHold || c >= 0x80 || c == 0x1B;
      ++i;
    }
    if (!mayHold) continue;
    const std::string_view word = line.substr(start, i - start);
    for (int code = 0; code < kDateWordCodes; ++code) {
      if (word.find(kDateWords[code].month) != npos) return code;
    }
  }
  return -1;
}

// Decides whether the line's date words are to be replaced; -1 when not, else the code.
int PlanDateWords(std::string_view line) {
  const int code = SelectDateWordCode(line);
  if (code < 0) return -1;
  const TDateWordSet& w = kDateWords[code];
  const std::size_t m = Pos(line, w.month), y = Pos(line, w.year), d = Pos(line, w.day),
                    h = Pos(line, w.hour), n = Pos(line, w.minute), c = Pos(line, ":");
  const bool replace = (m < d && d < h && h < n) || (m < d && d < c) || (m < d && d < y);
  return replace ? code : -1;
}

void BlankFirst(std::string& line, std::string_view word) {
  const std::size_t p = line.find(word);
  if (p != npos) line.replace(p, word.size(), word.size(), ' ');
}

// Replaces the date words of the planned code; returns the name threshold (1-based, 0 for
// none): the position just after the year or minute word, where the name begins.
std::size_t ApplyDateWords(std::string& line, int code) {
  const TDateWordSet& w = kDateWords[code];
  const std::size_t y = Pos(line, w.year), n = Pos(line, w.minute);
  std::size_t threshold = 0;
  if (y) {
    BlankFirst(line, w.year);
    threshold = y + w.year.size();
  }
  BlankFirst(line, w.month);
  BlankFirst(line, w.day);
  if (n) {
    BlankFirst(line, w.minute);
    threshold = n + w.minute.size();
  }
  const std::size_t h = line.find(w.hour);
  if (h != npos) {
    line.replace(h, w.hour.size(), ":");
    // The line got shorter before the name; an uncorrected threshold would split a JIS name
    // with blanks (8-byte words) into tokens.
    if (threshold > h + 1) threshold -= w.hour.size() - 1;
  }
  return threshold;
}

// Blank-separated tokens; from the threshold on, or after the 8th token, the rest of the line
// is one token, so names with blanks survive.
void Tokenize(std::string_view s, std::size_t threshold, std::vector<std::string_view>& tokens) {
  tokens.clear();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    while (i < n && s[i] == ' ')
      ++i;
    if (i >= n) break;
    if (threshold != 0 && i + 1 >= threshold) {
      tokens.push_back(Trim(s.substr(i)));
      return;
    }
    const std::size_t start = i;
    while (i < n && s[i] != ' ')
      ++i;
    tokens.push_back(s.substr(start, i - start));
    if (tokens.size() == 8) {
      const std::string_view rest = Trim(s.substr(i));
      if (!rest.empty()) tokens.push_back(rest);
      return;
    }
  }
}

// Header lines that carry no entry: "total 12", "DISK$...", "Directory ...", and the
// Japanese total words in any of the three codes.
bool IsHeaderLine(std::string_view line, TCodeConv& conv) {
  if (StartsWithNoCase(line, "total")) return true;
  if (line.substr(0, 5) == "DISK$") return true;
  if (StartsWithNoCase(line, "directory")) return true;
  const std::string_view probe = line.substr(0, kHeaderProbeBytes);
  bool mayHold = false;
  for (char c : probe) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || b == 0x1B) {
      mayHold = true;
      break;
    }
  }
  if (!mayHold) return false;
  const auto beginsWithTotal = [](std::string_view s) {
    return s.substr(0, 2) == kTotalSjis || s.substr(0, 4) == kGrandTotalSjis ||
           s.starts_with(kTotalUtf8) || s.starts_with(kGrandTotalUtf8);
  };
  if (beginsWithTotal(probe)) return true;
  for (std::uint8_t from : {kcEuc, kcJis}) {
    std::string text(probe);
    ConvText(conv, text, from, kcSjis);
    if (beginsWithTotal(text)) return true;
  }
  return false;
}

bool IsUnixAttr(std::string_view t) {
  if (t.size() < 9) return false;
  for (std::size_t i = 1; i <= 7; ++i) {
    // S: set-id bit without execute permission, as ls and vsftpd show it.
    if (std::string_view("-rwxsltS").find(t[i]) == npos) return false;
  }
  return true;
}

// Only a symbolic link carries a target: in any other line "->" is part of the name.
bool IsLinkLine(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == npos || line[start] != 'l') return false;
  const std::size_t end = line.find(' ', start);
  return IsUnixAttr(line.substr(start, end == npos ? npos : end - start));
}

// Where a link's name ends: ls writes " -> "; a bare "->" only when that is missing, so that a
// link named "a->b" keeps its name.
std::size_t LinkArrow(std::string_view line) {
  const std::size_t spaced = line.find(" -> ");
  return spaced != npos ? spaced : line.find("->");
}

// How a line was read: by a style with more than a name, as a bare name, or not at all.
enum class TLineStyle : std::uint8_t { None, Bare, Long };

// One listing line into at most one entry. Scratch buffers live as long as the parse so
// that lines cost no allocation beyond the entry itself.
class TLineParser {
 public:
  explicit TLineParser(const TListingClock& clock)
      : clock_(clock), currentYear_(std::to_string(clock.CurrentYear)) {
    tokens_.reserve(16);
  }

  TLineStyle Parse(std::string_view line, TremoteFileList& out);

 private:
  struct TPending {
    std::string_view Name, Size = UnknownSize, Date, Time, Attr, Owner, Group, LinkTo;
    std::int32_t Kind = rkFile;
    bool YearKnown = false;
  };

  void Split(std::string_view line, std::string& work);
  std::string_view RestFrom(std::size_t token) const;
  void RemoveDeviceNumber();
  bool TryUnix(TPending& e);
  void UnixStandard(TPending& e);
  bool TryTypeCodeSix(TPending& e);
  bool TryNameFirstSeven(TPending& e);
  bool TryAttrFirstSeven(TPending& e);
  bool TryIsoFour(TPending& e);
  bool TryDosDir(TPending& e);
  bool TryOs2(TPending& e);
  std::string_view DosDate(std::string_view t);
  std::string_view DotsToSlashes(std::string_view t);
  void Finish(TPending& e, TremoteFileList& out);
  bool GuessYear(std::string& date) const;

  const TListingClock& clock_;
  const std::string currentYear_;
  std::vector<std::string_view> tokens_;
  const char* lineBegin_ = nullptr;  // the text that tokens_ point into
  const char* lineEnd_ = nullptr;
  std::size_t threshold_ = 0;  // where the name begins after Japanese date words (0: unknown)
  std::string work_;           // the line with its date words replaced
  std::string joined_;         // the line again without a device's major number
  std::string joinedWork_;
  std::string date_;       // date texts built from tokens
  std::string finalDate_;  // date and time of the finished entry
};

void TLineParser::Split(std::string_view line, std::string& work) {
  const int code = PlanDateWords(line);
  if (code < 0) {
    threshold_ = 0;
    Tokenize(line, 0, tokens_);
    lineBegin_ = line.data();
    lineEnd_ = line.data() + line.size();
    return;
  }
  work.assign(line);
  threshold_ = ApplyDateWords(work, code);
  Tokenize(work, threshold_, tokens_);
  lineBegin_ = work.data();
  lineEnd_ = work.data() + work.size();
}

// The text from a token to the end of the line, for names with blanks.
std::string_view TLineParser::RestFrom(std::size_t token) const {
  const char* begin = tokens_[token].data();
  return Trim(std::string_view(begin, static_cast<std::size_t>(lineEnd_ - begin)));
}

// "13, 2" in a device line: the minor number then stands where a size stands.
void TLineParser::RemoveDeviceNumber() {
  joined_.clear();
  for (std::size_t i = 0; i < tokens_.size(); ++i) {
    if (i == 4) continue;
    joined_.append(tokens_[i]);
    joined_.push_back(' ');
  }
  Split(joined_, joinedWork_);
}

TLineStyle TLineParser::Parse(std::string_view line, TremoteFileList& out) {
  TPending e;
  if (IsLinkLine(line)) {
    const std::size_t arrow = LinkArrow(line);
    if (arrow != npos) {
      e.LinkTo = Trim(line.substr(line.find("->", arrow) + 2));
      line = line.substr(0, arrow);
    }
  }
  Split(line, work_);
  if (tokens_.size() >= 5 && !tokens_[4].empty() && tokens_[4].back() == ',') RemoveDeviceNumber();
  const bool named = TryUnix(e) || TryTypeCodeSix(e) || TryNameFirstSeven(e) ||
                     TryAttrFirstSeven(e) || TryIsoFour(e) || TryDosDir(e) || TryOs2(e);
  if (!named && !tokens_.empty()) e.Name = tokens_[0];
  if (e.Name.empty()) return TLineStyle::None;
  Finish(e, out);
  return named ? TLineStyle::Long : TLineStyle::Bare;
}

bool TLineParser::TryUnix(TPending& e) {
  if (tokens_.empty() || !IsUnixAttr(tokens_[0])) return false;
  // A link count run together with the permissions becomes a token of its own.
  const std::string_view first = tokens_[0];
  std::size_t k = first.size();
  while (k > 0 && IsDigit(first[k - 1]))
    --k;
  if (k < first.size()) {
    tokens_[0] = first.substr(0, k);
    tokens_.insert(tokens_.begin() + 1, first.substr(k));
  }
  if (tokens_.size() < 2) return false;
  const std::string_view t2 = tokens_[1];
  if (t2.size() >= 8 && CharAt(t2, 3, '.') && CharAt(t2, 6, '.') && tokens_.size() >= 7) {
    e.Name = tokens_[6];
    e.Size = tokens_[5];
    e.Date = DotsToSlashes(t2);
    e.Time = tokens_[2];
    e.Attr = tokens_[0];
    e.Owner = tokens_[4];
    e.Group = tokens_[3];
    e.YearKnown = true;
    return !e.Name.empty();
  }
  UnixStandard(e);
  return !e.Name.empty();
}

void TLineParser::UnixStandard(TPending& e) {
  e.Name = tokens_.back();
  e.Attr = tokens_[0];
  // The tokens still to read are lo..hi-1.
  std::size_t lo = 1;
  std::size_t hi = tokens_.size() - 1;
  if (hi - lo >= 3) {
    std::string_view yearOrTime = tokens_[hi - 1];
    const std::string_view day = tokens_[hi - 2];
    const std::string_view month = tokens_[hi - 3];
    hi -= 3;
    // ls puts one blank between the date and the name; more blanks belong to the name.
    const auto offset = [this](const char* p) { return static_cast<std::size_t>(p - lineBegin_); };
    const std::size_t nameStart =
        threshold_ != 0 ? threshold_ : offset(yearOrTime.data() + yearOrTime.size()) + 1;
    if (nameStart < offset(e.Name.data()))
      e.Name = TrimEnd(std::string_view(lineBegin_ + nameStart, offset(lineEnd_) - nameStart));
    if (yearOrTime.find(':') != npos) {
      if (yearOrTime == "a:m") yearOrTime = "00:00";
      if (yearOrTime == "p:m") yearOrTime = "12:00";
      e.Time = yearOrTime;
      date_ = currentYear_;
    } else {
      date_.assign(yearOrTime);
      e.YearKnown = true;
    }
    const int m = MonthIndex(month);
    if (m >= 0) {
      date_.push_back('/');
      date_.append(std::to_string(m + 1));
    } else if (AllDigits(month)) {
      date_.push_back('/');
      date_.append(month);
    }
    date_.push_back('/');
    date_.append(day);
    e.Date = date_;
  }
  if (hi > lo) {
    const std::string_view last = tokens_[hi - 1];
    if (AllDigits(last)) {
      e.Size = last;
      --hi;
    } else {
      // A group name run together with the size, as in staff12345.
      std::size_t k = last.size();
      while (k > 0 && IsDigit(last[k - 1]))
        --k;
      if (k < last.size()) {
        e.Size = last.substr(k);
        tokens_[hi - 1] = last.substr(0, k);
      }
    }
  }
  if (hi - lo < 3) {
    if (hi > lo) e.Owner = tokens_[hi - 1];
  } else {
    e.Owner = tokens_[hi - 2];
    e.Group = tokens_[hi - 1];
  }
}

bool TLineParser::TryTypeCodeSix(TPending& e) {
  if (tokens_.size() != 6) return false;
  const auto& t = tokens_;
  if (t[4].empty() || t[4][0] != '*') return false;
  if (!CharAt(t[2], 3, '/') || !CharAt(t[2], 6, '/')) return false;
  if (!CharAt(t[3], 3, ':') || !CharAt(t[3], 6, ':')) return false;
  e.Name = t[5];
  e.Size = t[1];
  e.Date = t[2];
  e.Time = t[3];
  e.Attr = t[4];
  e.Owner = t[0];
  if (EqualsNoCase(e.Attr, "*dir")) e.Kind = rkDirectory;
  e.YearKnown = true;
  return !e.Name.empty();
}

bool TLineParser::TryNameFirstSeven(TPending& e) {
  if (tokens_.size() != 7) return false;
  const auto& t = tokens_;
  if (t[6].size() != 4 || t[6].find_first_not_of("-drwa") != npos) return false;
  if (!CharAt(t[5], 3, ':')) return false;
  e.Name = t[0];
  e.Size = t[1];
  e.Attr = t[6];
  const int m = MonthIndex(t[2]);
  if (m >= 0) {
    date_.assign(t[4]);
    date_.push_back('/');
    date_.append(std::to_string(m + 1));
    date_.push_back('/');
    date_.append(t[3]);
    e.Date = date_;
    e.Time = t[5];
    e.YearKnown = true;
  }
  return !e.Name.empty();
}

bool TLineParser::TryAttrFirstSeven(TPending& e) {
  if (tokens_.size() != 7) return false;
  const auto& t = tokens_;
  if (t[0].size() != 4 || t[0].find_first_not_of("-drwx") != npos) return false;
  if (!CharAt(t[5], 3, '.') || !CharAt(t[5], 6, '.')) return false;
  e.Name = t[6];
  e.Size = t[2];
  e.Date = DotsToSlashes(t[5]);
  e.Attr = t[0];
  e.Owner = t[1];
  e.Group = t[4];
  e.YearKnown = true;
  return !e.Name.empty();
}

bool TLineParser::TryIsoFour(TPending& e) {
  if (tokens_.size() != 4) return false;
  const auto& t = tokens_;
  if (!CharAt(t[0], 5, '/') || !CharAt(t[0], 8, '/')) return false;
  if (!CharAt(t[1], 3, ':') || !CharAt(t[1], 6, ':')) return false;
  e.Date = t[0];
  e.Time = t[1];
  e.Size = t[2];
  e.Name = t[3];
  e.YearKnown = true;
  return !e.Name.empty();
}

// DOS and OS/2 names may hold blanks: the name is the rest of the line, so such a line has
// more than the usual number of tokens.
bool TLineParser::TryDosDir(TPending& e) {
  if (tokens_.size() < 4) return false;
  const auto& t = tokens_;
  if (!CharAt(t[0], 3, '-') || !CharAt(t[0], 6, '-') || !CharAt(t[1], 3, ':')) return false;
  e.Name = RestFrom(3);
  e.Size = t[2];
  e.Date = DosDate(t[0]);
  e.Time = t[1];
  e.YearKnown = true;
  return !e.Name.empty();
}

bool TLineParser::TryOs2(TPending& e) {
  if (tokens_.size() < 5) return false;
  const auto& t = tokens_;
  if (!CharAt(t[2], 3, '-') || !CharAt(t[2], 6, '-') || !CharAt(t[3], 3, ':')) return false;
  e.Name = RestFrom(4);
  e.Size = t[0];
  e.Attr = t[1];
  if (e.Attr.find("DIR") != npos) e.Kind = rkDirectory;
  e.Date = DosDate(t[2]);
  e.Time = t[3];
  e.YearKnown = true;
  return !e.Name.empty();
}

// mm-dd-yy to yy/mm/dd. Servers set to four-digit years write mm-dd-yyyy; taking two of its
// digits would put the date in the wrong century.
std::string_view TLineParser::DosDate(std::string_view t) {
  const bool fourDigitYear = t.size() == 10 && AllDigits(t.substr(6, 4));
  date_.assign(fourDigitYear ? t.substr(6, 4) : t.substr(std::min<std::size_t>(6, t.size()), 2));
  date_.push_back('/');
  date_.append(t.substr(0, 2));
  date_.push_back('/');
  date_.append(t.substr(std::min<std::size_t>(3, t.size()), 2));
  return date_;
}

std::string_view TLineParser::DotsToSlashes(std::string_view t) {
  date_.assign(t);
  for (char& c : date_) {
    if (c == '.') c = '/';
  }
  return date_;
}

// A date given with a time of day and no year that lies beyond the limit is last year's.
bool TLineParser::GuessYear(std::string& date) const {
  const TDateRead read = ReadDateText(date, clock_.CurrentYear);
  if (read.notRead || read.value <= clock_.YearGuessLimit) return true;
  int year, month, day, hour, minute, second;
  DecodeDateTime(read.value, year, month, day, hour, minute, second);
  // "yyyy/mm/dd hh:nn" with the year one less; formatted here to spare an allocation per line.
  char moved[48];
  const int length = std::snprintf(moved, sizeof moved, "%d/%02d/%02d %02d:%02d", year - 1, month,
                                   day, hour, minute);
  const std::string_view text(moved, static_cast<std::size_t>(length));
  if (!IsDateText(text, clock_.CurrentYear)) return false;
  date.assign(text);
  return true;
}

void TLineParser::Finish(TPending& e, TremoteFileList& out) {
  std::string_view name = e.Name;
  if (IsDroppedName(name)) return;
  if (name.back() == '/') name.remove_suffix(1);
  // "./" and "../" name the same directories as "." and "..".
  if (IsDroppedName(name)) return;

  if (!e.Attr.empty() && e.Attr[0] == 'd') e.Kind = rkDirectory;
  if (!e.Attr.empty() && e.Attr[0] == 'l') e.Kind = rkLink;

  std::string_view ext;
  const std::size_t dot = name.find('.');
  if (dot != npos) ext = name.substr(dot + 1);

  std::string_view size = e.Size;
  if (size.find("DIR") != npos) {
    e.Kind = rkDirectory;
  } else if (!IsSizeNumber(size)) {
    size = {};
  }

  finalDate_.assign(e.Date);
  finalDate_.push_back(' ');
  finalDate_.append(e.Time);
  if (!IsDateText(finalDate_, clock_.CurrentYear)) {
    finalDate_.clear();
  } else if (!e.YearKnown && !GuessYear(finalDate_)) {
    finalDate_.clear();
  }

  TremoteFileTexts texts;
  texts.Name = name;
  texts.Size = size;
  texts.Date = finalDate_;
  texts.Attr = e.Attr;
  texts.Owner = e.Owner;
  texts.Group = e.Group;
  texts.Ext = ext;
  texts.LinkTo = e.LinkTo;
  out.emplace_back(texts, e.Kind);
}

// Entries rarely need less than 32 bytes of listing each; reserving more than that would let
// a listing of empty lines claim memory it never uses.
std::size_t EstimateEntries(std::string_view listing) {
  std::size_t lines = 1;
  const char* p = listing.data();
  const char* end = p + listing.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
    ++lines;
    ++p;
  }
  return std::min(lines, listing.size() / 32 + 16);
}

}  // namespace

TListingClock ListingClockNow() {
  const TDateTime now = NowDateTime();
  int year, month, day, hour, minute, second;
  DecodeDateTime(now, year, month, day, hour, minute, second);
  return TListingClock{year, YearGuessLimitFrom(now)};
}

TListingShape ParseListing(std::string_view listing, const TListingClock& clock,
                           TremoteFileList& entries) {
  TremoteFileList().swap(entries);
  if (listing.empty()) return TListingShape::Empty;
  entries.reserve(EstimateEntries(listing));
  TLineParser parser(clock);
  TCodeConv conv;
  const std::size_t n = listing.size();
  std::size_t pos = 0;
  bool first = true;
  bool anyLong = false, anyBare = false;
  std::vector<bool> bare;  // per entry: read as a bare name
  while (pos < n) {
    std::size_t end = pos;
    while (end < n && listing[end] != '\n' && listing[end] != '\r')
      ++end;
    const std::string_view line = listing.substr(pos, end - pos);
    if (end < n) end += (listing[end] == '\r' && end + 1 < n && listing[end + 1] == '\n') ? 2 : 1;
    pos = end;
    if (first) {
      first = false;
      if (IsHeaderLine(line, conv)) continue;
    }
    const std::size_t before = entries.size();
    const TLineStyle style = parser.Parse(line, entries);
    anyLong = anyLong || style == TLineStyle::Long;
    anyBare = anyBare || style == TLineStyle::Bare;
    if (entries.size() != before) bare.push_back(style == TLineStyle::Bare);
  }
  if (anyLong && anyBare) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (bare[i]) continue;
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(kept), entries.end());
  }
  if (entries.capacity() - entries.size() > entries.size() / 4 + 64) entries.shrink_to_fit();
  if (anyLong) return TListingShape::Long;
  return anyBare ? TListingShape::NameOnly : TListingShape::Empty;
}

bool ParseListingFile(const std::string& localPath, const TListingClock& clock,
                      TremoteFileList& entries, int& err, TListingShape* shape) {
  TremoteFileList().swap(entries);
  err = 0;
  if (shape) *shape = TListingShape::Empty;
  auto file = TLocalFile::Open(localPath, TFileAccess::Read,
                               static_cast<std::uint16_t>(TFileShare::DenyNone), err);
  if (!file) return false;
  std::string bytes;
  const std::int64_t size = file->Size();
  if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    const std::int64_t got = file->Read(buffer, sizeof buffer);
    if (got < 0) {
      err = file->LastError() != 0 ? file->LastError() : EIO;
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  const TListingShape read = ParseListing(bytes, clock, entries);
  if (shape) *shape = read;
  return true;
}

void SplitListingLine(std::string& line, std::vector<std::string_view>& tokens) {
  const int code = PlanDateWords(line);
  const std::size_t threshold = code < 0 ? 0 : ApplyDateWords(line, code);
  Tokenize(line, threshold, tokens);
}

}  // namespace kaminex
