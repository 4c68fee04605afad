/*
 * Saves the queue's waiting and unprocessed reservations to a line-based text file and reads them
 * back. QueueFileGroups gathers the items by host, and QueueFileText writes a header line, a
 * comment, then per group one "host" line, and per reservation an "item" line followed by its
 * "record" lines, closed by an "end" line carrying the item count. HostFields, ItemFields and
 * RecordFields each hold one field list that drives both TLineWriter and TLineReader, so what is
 * written and what is read cannot drift apart. TQueueParser reads as a state machine, drops
 * damaged reservations rather than the whole file, and sums every problem into one message.
 */
#include "transfer/TBookQueueFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WholeFileWrite.h"
#include "textconv/PercentCode.h"
#include "transfer/TBookQueue.h"
#include "transfer/TSessionHub.h"

namespace kaminex {
namespace {

// The first line must be exactly this tag, a blank and kVersion; Header() compares both parts as
// whole strings.
constexpr std::string_view kMagic = "KaminexQueue";
constexpr int kVersion = 1;
constexpr std::string_view kComment =
    "# Reservations left when Kaminex closed; they come back in 未処理. No passwords.";

// Only these act kinds are accepted for a record's Kind; any other integer fails KindOf, and the
// record's reservation is lost.
bool IsActKind(int value) {
  switch (value) {
    case akNone:
    case akOpen:
    case akOpenSocks:
    case akUser:
    case akPass:
    case akLoginQuote:
    case akLoggedIn:
    case akQuit:
    case akCwd:
    case akCwdStep:
    case akCdup:
    case akPwdCheck:
    case akPwd:
    case akList:
    case akListFetch:
    case akDele:
    case akRmd:
    case akGet:
    case akTypeBinary:
    case akTypeAscii:
    case akPut:
    case akMkd:
    case akLocalDelete:
    case akRename:
    case akQuote:
    case akFeat:
      return true;
    default:
      return false;
  }
}

// ---- escaping: every byte value survives, and a value never holds a blank or a line end ----

bool NeedsEscape(unsigned char c) {
  // Blank, line ends and other control bytes are escaped because lines split on '\n' and words on
  // ' '; '%' is escaped because it starts an escape. Bytes from 0x80 up pass unchanged.
  return c <= 0x20 || c == '%' || c == '=' || c == 0x7F;
}

// Each escaped byte becomes '%' and two upper-case hex digits, high nibble first; for example "a
// b" gives "a%20b" and "%" gives "%25".
void AppendEscaped(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

// Raw bytes of a damaged file as the message log can show them.
std::string Shown(std::string_view raw) {
  // At most 24 bytes are kept, and each byte outside printable ASCII, whether char is signed or
  // not, becomes '?'.
  std::string out(raw.substr(0, 24));
  for (char& c : out)
    if (c < 0x21 || c > 0x7E) c = '?';
  return out;
}

template <typename Int>
std::optional<Int> ParseNumber(std::string_view text) {
  Int value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: "12x" fails because ptr stops short of end, an out-of-range
  // value sets ec, and empty text fails.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// ---- one line: a tag and "key=value" words; the same field list writes and reads it ----

class TLineWriter {
 public:
  // The tag goes in at construction and the line end at destruction, so QueueFileText gives each
  // writer its own braces to end each line before the next begins.
  TLineWriter(std::string& out, std::string_view tag) : out_(out) { out_ += tag; }
  ~TLineWriter() { out_ += '\n'; }
  TLineWriter(const TLineWriter&) = delete;
  TLineWriter& operator=(const TLineWriter&) = delete;

  void Text(std::string_view key, const std::string& value) {
    Key(key);
    AppendEscaped(out_, value);
  }
  template <typename Int>
  void Number(std::string_view key, const Int& value, Int /*min*/, Int /*max*/) {
    Key(key);
    out_ += std::to_string(value);
  }
  void Flag(std::string_view key, const bool& value) {
    Key(key);
    out_ += value ? '1' : '0';
  }
  template <typename Kind>
  void KindOf(std::string_view key, const Kind& value, bool (*)(int)) {
    Key(key);
    out_ += std::to_string(static_cast<int>(value));
  }
  // Values are written in lower-case hex, comma-separated: {255, 16} gives "ff,10". The 20-byte
  // buffer holds any 64-bit value, which needs at most 16 hex digits.
  void Listings(std::string_view key, const std::vector<std::uint64_t>& values) {
    Key(key);
    char buffer[20];
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_ += ',';
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, values[i], 16);
      out_.append(buffer, end);
    }
  }

 private:
  void Key(std::string_view key) {
    out_ += ' ';
    out_ += key;
    out_ += '=';
  }
  std::string& out_;
};

class TLineReader {
 public:
  // words: what follows the tag. A malformed word or a key given twice makes the line bad.
  explicit TLineReader(std::string_view words) {
    // Words split on single blanks, so two blanks in a row make an empty word with no '=', which
    // marks the line bad; the loop also stops at the first duplicate key.
    while (!words.empty() && error_.empty()) {
      const std::size_t blank = words.find(' ');
      const std::string_view word = words.substr(0, blank);
      words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
      const std::size_t equal = word.find('=');
      if (equal == std::string_view::npos || equal == 0) {
        error_ = "語の形が正しくありません";
        return;
      }
      // The stored values are views into words, so the reader is only usable while the caller's
      // line text lives.
      if (!words_.emplace(std::string(word.substr(0, equal)), word.substr(equal + 1)).second)
        error_ = "同じ項目が二度あります： " + Shown(word.substr(0, equal));
    }
  }

  void Text(std::string_view key, std::string& value) {
    const std::string_view* raw = Take(key);
    // A missing key leaves the field at its default; only Kind is required.
    if (!raw) return;
    std::optional<std::string> text = PercentDecode(*raw);
    if (!text) return Fail("値の % の後が正しくありません", key);
    value = std::move(*text);
  }
  template <typename Int>
  void Number(std::string_view key, Int& value, Int min, Int max) {
    const std::string_view* raw = Take(key);
    if (!raw) return;
    const std::optional<Int> number = ParseNumber<Int>(*raw);
    // Out-of-range values fail like non-numbers: Port=0 fails because HostFields gives min 1.
    if (!number || *number < min || *number > max) return Fail("数が正しくありません", key);
    value = *number;
  }
  void Flag(std::string_view key, bool& value) {
    const std::string_view* raw = Take(key);
    if (!raw) return;
    if (*raw != "0" && *raw != "1") return Fail("0 か 1 ではありません", key);
    value = *raw == "1";
  }
  template <typename Kind>
  void KindOf(std::string_view key, Kind& value, bool (*valid)(int)) {
    const std::string_view* raw = Take(key);
    // Unlike the other fields a missing kind is an error, since the item or record has no
    // meaningful default.
    if (!raw) return Fail("種類がありません", key);
    const std::optional<int> number = ParseNumber<int>(*raw);
    if (!number || !valid(*number)) return Fail("不明な種類です： " + Shown(*raw), key);
    value = static_cast<Kind>(*number);
  }
  void Listings(std::string_view key, std::vector<std::uint64_t>& values) {
    const std::string_view* raw = Take(key);
    if (!raw) return;
    values.clear();
    std::string_view rest = *raw;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view part = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      std::uint64_t value = 0;
      const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
      // Each part must be non-empty hex; the last condition catches a trailing comma, as in "ff,",
      // where rest is empty although a comma was found. Checking size before push_back keeps at
      // most kQueueFileListingLimit values.
      if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
          values.size() >= kQueueFileListingLimit ||
          (comma != std::string_view::npos && rest.empty()))
        return Fail("一覧の値が正しくありません", key);
      values.push_back(value);
    }
  }
  // True whenever the key appeared, whatever its value.
  bool Has(std::string_view key) const { return words_.contains(std::string(key)); }

  // After every field was asked for: "" when the line was good.
  std::string Error() const {
    // The first recorded error wins; otherwise any key that no field function asked for marks the
    // line bad, so unknown keys are rejected instead of ignored.
    if (!error_.empty()) return error_;
    for (const auto& [key, value] : words_)
      if (!taken_.contains(key)) return "不明な項目です： " + Shown(key);
    return {};
  }

 private:
  const std::string_view* Take(std::string_view key) {
    const auto it = words_.find(std::string(key));
    if (it == words_.end()) return nullptr;
    // Marks the key as asked for, which Error() relies on to find unknown keys.
    taken_.emplace(it->first, true);
    return &it->second;
  }
  void Fail(const std::string& why, std::string_view key) {
    // Only the first failure is kept, prefixed with its key.
    if (error_.empty()) error_ = std::string(key) + "： " + why;
  }

  std::map<std::string, std::string_view> words_;
  std::map<std::string, bool> taken_;
  std::string error_;
};

// ---- the fields of each line ----

// The password and the session's Reconnect are never kept.
template <typename Io, typename Host>
void HostFields(Io& io, Host& h) {
  // Pass and Reconnect are absent from the list, so they are neither written nor read. Word order
  // follows the call order when writing; reading looks keys up, so order does not matter there.
  io.Text("HostName", h.HostName);
  io.Text("Host", h.Host);
  io.Number("Port", h.Port, 1, 65535);
  io.Text("User", h.User);
  io.Text("HostDir", h.HostDir);
  io.Text("LocalDir", h.LocalDir);
  io.Text("HomeDir", h.HomeDir);
  io.Text("AttribCmd", h.AttribCmd);
  io.Text("ListOption", h.ListOption);
  io.Number("TimeDiff", h.TimeDiff, -1440, 1440);
  io.Number("NameCode", h.NameCode, 0, 5);
  io.Number("FileCode", h.FileCode, 0, 2);
  io.Number("TlsMode", h.TlsMode, 0, 3);
  io.Number("AfterQueue", h.AfterQueue, 0, 4);
  io.Flag("FireWall", h.FireWall);
  io.Flag("Pasv", h.Pasv);
  io.Flag("UseList", h.UseList);
  io.Flag("NotFullPath", h.NotFullPath);
  io.Flag("KeepTimeStamp", h.KeepTimeStamp);
  io.Flag("SavePosition", h.SavePosition);
  io.Flag("SaveLocalPosition", h.SaveLocalPosition);
  io.Flag("Quick", h.Quick);
  io.Flag("SaveCache", h.SaveCache);
  io.Flag("OnlyTree", h.OnlyTree);
  io.Flag("MirrorConfirm", h.MirrorConfirm);
  io.Flag("RasDisconnect", h.RasDisconnect);
  io.Flag("NotSubDir", h.NotSubDir);
  io.Flag("Reserved2", h.Reserved2);
  io.Flag("FollowPasv", h.FollowPasv);
  io.Flag("IgnoreCase", h.IgnoreCase);
  io.Flag("Flag", h.Flag);
  io.Text("Text", h.Text);
}

template <typename Io, typename Item>
void ItemFields(Io& io, Item& item) {
  // The Records count is not part of this list: the writer takes it from Records.size(), and the
  // reader checks it against kQueueFileRecordLimit.
  io.KindOf("Kind", item.Kind, IsBookKind);
  // Negative ids are refused on reading.
  io.Number("Id", item.Id, 0, std::numeric_limits<std::int32_t>::max());
  io.Text("Description", item.Description);
  io.Text("Caption", item.Columns.Caption);
  io.Text("Size", item.Columns.Size);
  io.Text("Remote", item.Columns.Remote);
  io.Text("Local", item.Columns.Local);
}

// Password and SocksPassword are never kept; the flags, Running and the ids of the run are
// the session's.
template <typename Io, typename Rec>
void RecordFields(Io& io, Rec& r) {
  constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
  // Flags are not in the list; the parser rebuilds them from ActionText after reading.
  io.KindOf("Kind", r.Kind, IsActKind);
  io.Number("Job", r.JobId, kMin32, kMax32);
  io.Text("Host", r.Host);
  io.Text("Port", r.Port);
  io.Text("User", r.User);
  io.Text("SocksServer", r.SocksServer);
  io.Text("SocksLevel", r.SocksLevel);
  io.Text("SocksPort", r.SocksPort);
  io.Text("SocksUser", r.SocksUser);
  io.Number("SocksAuth", r.SocksAuth, 0u, std::numeric_limits<std::uint32_t>::max());
  io.Text("Command", r.Command);
  io.Text("RemoteDir", r.RemoteDir);
  io.Text("TargetDir", r.TargetDir);
  io.Text("ActionText", r.ActionText);
  io.Text("RemoteName", r.RemoteName);
  io.Text("LocalName", r.LocalName);
  io.Text("LocalDir", r.LocalDir);
  io.Text("RemoteSize", r.RemoteSize);
  io.Text("LocalSize", r.LocalSize);
  io.Text("RemoteDate", r.RemoteDate);
  io.Text("LocalDate", r.LocalDate);
  io.Number("Resume", r.Resume, std::int64_t{0}, std::numeric_limits<std::int64_t>::max());
  io.Text("ProposedName", r.ProposedName);
  io.Number("Binary", r.Binary, 0u, std::numeric_limits<std::uint32_t>::max());
  io.Text("UserFilePath", r.UserFilePath);
  io.Number("TreeDepth", r.TreeDepth, 0, kMax32);
  io.Listings("AboveListings", r.AboveListings);
  io.Number("TreeDeletion", r.TreeDeletion, 0, kMax32);
}

std::string HeaderLine() {
  return std::string(kMagic) + " " + std::to_string(kVersion) + "\n";
}

// ---- reading ----

class TQueueParser {
 public:
  // Lines are numbered from 1. A trailing piece without '\n' is never parsed: it is treated as a
  // partly written line and reported by Finish.
  TQueueFileLoad Run(std::string_view text) {
    std::size_t number = 0;
    bool cut = false;
    while (!text.empty() && !stopped_) {
      ++number;
      const std::size_t end = text.find('\n');
      if (end == std::string_view::npos) {
        cut = true;  // the last line has no end: written only in part
        break;
      }
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end + 1);
      // Tolerates CRLF line ends.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(number, line);
    }
    if (!stopped_) Finish(cut ? number : number + 1, cut);
    TQueueFileLoad result;
    // Groups whose reservations were all lost, or a host line with nothing after it, are dropped.
    std::erase_if(groups_, [](const TQueueFileGroup& g) { return g.Items.empty(); });
    result.Groups = std::move(groups_);
    // An empty Message means a clean read; otherwise it names the first problem's line and reason,
    // the number of places and the lost reservations.
    if (places_ > 0) {
      result.Message = std::to_string(firstLine_) + " 行目：" + firstWhat_ + "（読み飛ばした箇所 " +
                       std::to_string(places_) + "、読み込めなかった予約 " + std::to_string(lost_) +
                       "件）";
    }
    return result;
  }

 private:
  enum class TState : std::uint8_t {
    Header,  // before the first line
    Body,
    Ended,  // after the end line
  };

  void Line(std::size_t number, std::string_view line) {
    // Blank and '#' lines are skipped only after the header, so the header must be the very first
    // line.
    if (state_ != TState::Header && (line.empty() || line.front() == '#')) return;
    if (line.size() > kQueueFileLineLimit) return Garbage(number, "行が長すぎます");
    const std::size_t blank = line.find(' ');
    const std::string_view tag = line.substr(0, blank);
    const std::string_view words =
        blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (state_ == TState::Header) return Header(number, tag, words);
    if (state_ == TState::Ended) {
      // Only the first line after the end line counts as a problem place.
      if (!afterEndReported_) Problem(number, "終わりの行の後に行があります", 0);
      afterEndReported_ = true;
      return;
    }
    if (tag == "record") return Record(number, words);
    // While a reservation still awaits records, any tag other than host, item or end counts as one
    // of its bad records; those three close it first.
    if (item_) {
      if (tag != "host" && tag != "item" && tag != "end")
        return BadRecord(number, "記録の行ではありません");
      CloseItem(number);
    }
    if (tag == "host") return Host(number, words);
    if (tag == "item") return Item(number, words);
    if (tag == "end") return End(number, words);
    Garbage(number, "読めない行です");
  }

  void Header(std::size_t number, std::string_view tag, std::string_view words) {
    // Stop with clearing: nothing is loaded from a file that is not recognised.
    if (tag != kMagic) return Stop(number, "予約ファイルではありません");
    if (words != std::to_string(kVersion)) return Stop(number, "知らない版です： " + Shown(words));
    state_ = TState::Body;
  }

  void Host(std::size_t number, std::string_view words) {
    ThostData host;
    TLineReader reader(words);
    HostFields(reader, host);
    std::string error = reader.Error();
    // The host name must be present and non-empty.
    if (error.empty() && (!reader.Has("Host") || host.Host.empty())) error = "Host がありません";
    if (!error.empty()) {
      Problem(number, "接続先：" + error, 0);
      hostState_ = THostState::Bad;
      // After a bad host line its records are swallowed silently, and every item until the next
      // good host is counted as lost.
      swallow_ = true;
      return;
    }
    groups_.push_back({std::move(host), {}});
    hostState_ = THostState::Good;
    swallow_ = false;
  }

  void Item(std::size_t number, std::string_view words) {
    // Set first so the records of a reservation that fails below are skipped silently.
    swallow_ = true;  // the records of a reservation that is not read
    // Every item line counts, good or bad, so the total can be compared with the end line. Too
    // many stops reading but keeps what was read.
    if (++itemLines_ > kQueueFileItemLimit) return Stop(number, "予約が多すぎます", false);
    if (hostState_ != THostState::Good) {
      // With no host line yet, only the first item reports the problem; the state turns Bad so
      // later items only add to lost_.
      if (hostState_ == THostState::None) {
        Problem(number, "接続先の行がありません", 0);
        hostState_ = THostState::Bad;
      }
      ++lost_;
      return;
    }
    TBookListItemData item;
    std::size_t records = 0;
    TLineReader reader(words);
    ItemFields(reader, item);
    reader.Number("Records", records, std::size_t{0}, kQueueFileRecordLimit);
    std::string error = reader.Error();
    if (error.empty() && !reader.Has("Records")) error = "Records がありません";
    if (!error.empty()) return Problem(number, "予約：" + error, 1);
    swallow_ = false;
    // A reservation without records is kept at once.
    if (records == 0) return Keep(std::move(item));
    item_ = std::move(item);
    expected_ = records;
    itemBad_.clear();
  }

  void Record(std::size_t number, std::string_view words) {
    if (!item_) {
      // A run of stray records reports one place, for the first.
      if (!swallow_) Problem(number, "予約のない記録です", 0);
      swallow_ = true;
      return;
    }
    auto rec = std::make_shared<TActRec>();
    TLineReader reader(words);
    RecordFields(reader, *rec);
    if (const std::string error = reader.Error(); !error.empty())
      return BadRecord(number, "記録：" + error);
    // Rebuilt from ActionText because the flags are never stored in the file.
    rec->Flags = TActFlags::Parse(rec->ActionText);
    item_->Records.push_back(std::move(rec));
    Counted();
  }

  // A bad line among the records of a reservation: it stands for one of them, and the
  // reservation is lost.
  void BadRecord(std::size_t number, const std::string& what) {
    // Only the first bad line's reason and number are kept, for the report when the reservation
    // closes.
    if (itemBad_.empty()) {
      itemBad_ = what;
      itemBadLine_ = number;
    }
    // The null placeholder keeps the count moving so the reservation still closes after its
    // expected number of lines.
    item_->Records.push_back(nullptr);
    Counted();
  }

  void Counted() {
    // Example: Records=3 with one bad line gives one place and one lost reservation once the third
    // line arrives.
    if (item_->Records.size() < expected_) return;
    if (!itemBad_.empty()) {
      Problem(itemBadLine_, itemBad_, 1);
    } else {
      Keep(std::move(*item_));
    }
    item_.reset();
  }

  // The next line came before the reservation had all its records.
  void CloseItem(std::size_t number) {
    // Reports the first bad record's line if there was one, otherwise this line as the place where
    // records ran short.
    if (!item_) return;
    Problem(itemBad_.empty() ? number : itemBadLine_,
            itemBad_.empty() ? "予約の記録が足りません" : itemBad_, 1);
    item_.reset();
  }

  void End(std::size_t number, std::string_view words) {
    // Set even when the count is bad, so later lines are treated as coming after the end.
    state_ = TState::Ended;
    const std::optional<std::size_t> count = ParseNumber<std::size_t>(words);
    if (!count) return Problem(number, "終わりの行が正しくありません", 0);
    if (*count != itemLines_) {
      // When the end line claims more items than were read, the difference counts as lost: "end 5"
      // after 3 item lines adds 2. Fewer is a problem place with nothing lost.
      Problem(number, "予約の数が合いません", *count > itemLines_ ? *count - itemLines_ : 0);
    }
  }

  void Finish(std::size_t number, bool cut) {
    // An empty file or one without a header loads nothing.
    if (state_ == TState::Header) return Stop(number, "予約ファイルではありません");
    // Anything without a complete end line counts as one place; an open reservation is lost.
    if (state_ == TState::Ended && !cut) return;
    // A file that stops early: one place, whatever was left open.
    Problem(number, "ファイルが途中で終わっています", item_ ? 1 : 0);
    item_.reset();
  }

  void Garbage(std::size_t number, const char* what) {
    // Inside a reservation an unreadable line stands for one of its records.
    if (item_) return BadRecord(number, what);
    if (state_ == TState::Header) return Stop(number, "予約ファイルではありません");
    Problem(number, what, 0);
    // Records after a garbage line are skipped without further reports.
    swallow_ = true;
  }

  // groups_ is never empty here: items are kept only under a Good host, and that state is set only
  // after the host's group is pushed.
  void Keep(TBookListItemData item) { groups_.back().Items.push_back(std::move(item)); }

  // Nothing more is read; with clear nothing is loaded either (not a queue file at all).
  void Stop(std::size_t number, const std::string& what, bool clear = true) {
    // clear is false only for too many items, which keeps what was read before.
    Problem(number, what, 0);
    if (clear) groups_.clear();
    stopped_ = true;
  }

  void Problem(std::size_t number, const std::string& what, std::size_t lost) {
    // The first place's line and reason are kept for the message; the lost counts add up.
    if (places_++ == 0) {
      firstLine_ = number;
      firstWhat_ = what;
    }
    lost_ += lost;
  }

  enum class THostState : std::uint8_t { None, Good, Bad };

  std::vector<TQueueFileGroup> groups_;
  TState state_ = TState::Header;
  THostState hostState_ = THostState::None;
  std::optional<TBookListItemData> item_;
  std::size_t expected_ = 0;
  std::string itemBad_;
  std::size_t itemBadLine_ = 0;
  // True while record lines are to be skipped without reporting them.
  bool swallow_ = false;
  bool afterEndReported_ = false;
  bool stopped_ = false;
  // Item lines seen, good or bad, for comparison with the end line.
  std::size_t itemLines_ = 0;
  // Problem places, each counted once, and reservations lost across them.
  std::size_t places_ = 0;
  std::size_t lost_ = 0;
  std::size_t firstLine_ = 0;
  std::string firstWhat_;
};

// ---- writing ----

std::string ErrorText(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

TQueueFileSave Failed(const std::string& path, int error) {
  TQueueFileSave result;
  result.Ok = false;
  result.Error = ErrorText(path, error);
  return result;
}

// A new file beside the target (mode 0600 from its creation), synced, renamed over it.
TQueueFileSave ReplaceWhole(const std::string& path, const std::string& bytes) {
  if (!WriteWholeFile(path, bytes, {.Sync = true})) return Failed(path, errno);
  // A default result is the success case; the caller fills in Saved.
  return {};
}

// Password and Reconnect are cleared, so hosts differing only in those share one group.
ThostData GroupKey(const ThostData& host) {
  ThostData key = host;
  key.Pass.clear();
  key.Reconnect = false;
  return key;
}

}  // namespace

std::size_t TQueueFileLoad::Loaded() const {
  std::size_t n = 0;
  for (const TQueueFileGroup& g : Groups)
    n += g.Items.size();
  return n;
}

// "dir/App.ini" gives "dir/App-queue.txt"; only the last dot is cut, a leading dot is kept, and an
// empty base such as a path ending in '/' falls back to "Kaminex".
std::string QueueFileName(const std::string& iniPath) {
  const std::size_t slash = iniPath.rfind('/');
  const std::size_t baseAt = slash == std::string::npos ? 0 : slash + 1;
  std::string base = iniPath.substr(baseAt);
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
    base.resize(dot);
  if (base.empty()) base = "Kaminex";
  return iniPath.substr(0, baseAt) + base + "-queue.txt";
}

std::vector<TQueueFileGroup> QueueFileGroups(const TBookQueue& queue, const TSessionHub& hub,
                                             std::size_t* skipped) {
  std::vector<TQueueFileGroup> groups;
  if (skipped) *skipped = 0;
  // Waiting reservations first, then unprocessed, each in row order; groups appear in the order
  // their host is first met.
  for (const TBookListKind list : {TBookListKind::Queue, TBookListKind::Unprocessed}) {
    for (int row = 0; row < queue.Count(list); ++row) {
      const TBookListItemData& item = queue.Item(list, row);
      const TConnectionRow* connection = hub.Connection(item.Connection);
      // Reservations whose connection row the hub no longer has cannot name a host, so they are
      // skipped and counted.
      if (connection == nullptr) {
        if (skipped) ++*skipped;
        continue;
      }
      const ThostData key = GroupKey(connection->Host);
      auto group = std::ranges::find_if(groups, [&](const auto& g) { return g.Host == key; });
      if (group == groups.end()) {
        groups.push_back(TQueueFileGroup{key, {}});
        group = std::prev(groups.end());
      }
      // The group holds copies of the items.
      group->Items.push_back(item);
    }
  }
  return groups;
}

std::string QueueFileText(const std::vector<TQueueFileGroup>& groups) {
  std::string out = HeaderLine();
  out += kComment;
  out += '\n';
  std::size_t items = 0;
  for (const TQueueFileGroup& group : groups) {
    // A group without items writes no host line.
    if (group.Items.empty()) continue;
    {
      TLineWriter line(out, "host");
      HostFields(line, group.Host);
    }
    for (const TBookListItemData& item : group.Items) {
      {
        TLineWriter line(out, "item");
        ItemFields(line, item);
        const std::size_t records = item.Records.size();
        line.Number("Records", records, std::size_t{0}, kQueueFileRecordLimit);
      }
      for (const TActRecPtr& rec : item.Records) {
        TLineWriter line(out, "record");
        RecordFields(line, *rec);
      }
      ++items;
    }
  }
  // items counts only written reservations, matching the parser's count of item lines.
  out += "end " + std::to_string(items) + "\n";
  return out;
}

TQueueFileSave SaveQueueFile(const std::string& path, const std::vector<TQueueFileGroup>& groups) {
  std::size_t items = 0;
  for (const TQueueFileGroup& g : groups)
    items += g.Items.size();
  if (items == 0) {
    // Nothing to keep: the file is removed, and a file already absent is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Failed(path, errno);
    return {};
  }
  TQueueFileSave result = ReplaceWhole(path, QueueFileText(groups));
  if (result.Ok) result.Saved = items;
  return result;
}

TQueueFileSave SaveQueueFile(const std::string& path, const TBookQueue& queue,
                             const TSessionHub& hub) {
  std::size_t skipped = 0;
  TQueueFileSave result = SaveQueueFile(path, QueueFileGroups(queue, hub, &skipped));
  // Skipped is reported whether or not the save succeeded.
  result.Skipped = skipped;
  return result;
}

TQueueFileLoad ParseQueueFileText(std::string_view text) {
  return TQueueParser().Run(text);
}

TQueueFileLoad LoadQueueFile(const std::string& path) {
  TQueueFileLoad result;
  auto fail = [&](const std::string& why) {
    result.Message = "予約ファイル " + path + " を読めません：" + why;
    return result;
  };
  // Non-blocking: a FIFO put in its place must not hang the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is no error: an empty result without a message.
    if (errno == ENOENT) return result;
    return fail(std::strerror(errno));
  }
  struct stat st;
  // Directories, devices and FIFOs are refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("普通のファイルではありません");
  }
  // The size is checked before reading and again after, since the file may grow while it is read.
  if (static_cast<std::uint64_t>(st.st_size) > kQueueFileLimit) {
    ::close(fd);
    return fail("大きすぎます");
  }
  std::string text;
  char buffer[65536];
  // Reading stops at end of file or once the text passes the limit; EINTR is retried.
  while (text.size() <= kQueueFileLimit) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail(std::strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > kQueueFileLimit) return fail("大きすぎます");
  result = ParseQueueFileText(text);
  // Parser messages get the path prefixed; an empty message stays empty.
  if (!result.Message.empty()) result.Message = "予約ファイル " + path + " の " + result.Message;
  return result;
}

}  // namespace kaminex
