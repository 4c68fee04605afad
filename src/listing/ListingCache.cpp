#include "listing/ListingCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/LocalFile.h"
#include "textconv/RemotePath.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t kEntryLines = 8;
constexpr std::size_t kReadChunk = 64 * 1024;
// Every node block of a file we wrote takes at least this many bytes ("/x", "0,0", "-1" and
// their line ends), so a file that makes more nodes than its size allows (by naming missing
// parents again and again) is not one of ours.
constexpr std::uint64_t kMinBytesPerNode = 8;
constexpr auto kShare = static_cast<std::uint16_t>(TFileShare::DenyNone);

std::string ErrorText(int err) {
  return std::strerror(err != 0 ? err : EIO);
}

// ---- Reading lines -------------------------------------------------------------------------

constexpr std::string_view kLongLine = "行が長すぎます";
constexpr std::string_view kStrayCr = "行の途中に CR があります";

// Reads up to n bytes into buf; 0 at the end, -1 with errno set on failure.
using TReadBytes = std::function<std::int64_t(char* buf, std::size_t n)>;

struct TCacheLine {
  std::string Text;  // without the line end; empty when the line is unusable
  // Why the line cannot be a value of the file, or "": longer than kCacheLineLimit (never held
  // in memory), or holding a CR that no line written by the cache holds.
  std::string_view Unusable;
  std::uint64_t Begin = 0;  // byte offsets of the line, its line end included
  std::uint64_t End = 0;
  std::size_t Number = 0;  // from 1
};

// Lines ended by LF (a CR before it dropped), the last one possibly without. A line never
// holds more than the limit in memory, however long it is in the file.
class TLineReader {
 public:
  explicit TLineReader(TReadBytes read) : read_(std::move(read)), buffer_(kReadChunk) {}

  bool Next(TCacheLine& line) {
    line.Text.clear();
    line.Begin = offset_;
    bool overflow = false;
    bool any = false;
    for (;;) {
      if (pos_ == size_ && !Fill()) break;
      any = true;
      const char* start = buffer_.data() + pos_;
      const std::size_t available = size_ - pos_;
      const auto* lf = static_cast<const char*>(std::memchr(start, '\n', available));
      const std::size_t take = lf ? static_cast<std::size_t>(lf - start) : available;
      // One byte beyond the limit, for a CR that the line end takes away again.
      const std::size_t room = kCacheLineLimit + 1 - line.Text.size();
      if (take > room) overflow = true;
      line.Text.append(start, std::min(take, room));
      pos_ += take;
      offset_ += take;
      if (lf) {
        ++pos_;
        ++offset_;
        break;
      }
    }
    if (!any) return false;
    if (!overflow && !line.Text.empty() && line.Text.back() == '\r') line.Text.pop_back();
    line.Unusable = {};
    if (overflow || line.Text.size() > kCacheLineLimit) {
      line.Unusable = kLongLine;
    } else if (line.Text.find('\r') != npos) {
      line.Unusable = kStrayCr;
    }
    if (!line.Unusable.empty()) line.Text.clear();
    line.End = offset_;
    line.Number = ++number_;
    return true;
  }

  std::uint64_t Offset() const { return offset_; }
  std::size_t Lines() const { return number_; }
  int Error() const { return error_; }

 private:
  bool Fill() {
    if (done_) return false;
    const std::int64_t got = read_(buffer_.data(), buffer_.size());
    if (got <= 0) {
      if (got < 0) error_ = errno != 0 ? errno : EIO;
      done_ = true;
      return false;
    }
    pos_ = 0;
    size_ = static_cast<std::size_t>(got);
    return true;
  }

  TReadBytes read_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, size_ = 0;
  std::uint64_t offset_ = 0;
  std::size_t number_ = 0;
  bool done_ = false;
  int error_ = 0;
};

TReadBytes ReadFromText(std::string_view text) {
  return [text, at = std::size_t{0}](char* buf, std::size_t n) mutable -> std::int64_t {
    const std::size_t take = std::min(n, text.size() - at);
    std::memcpy(buf, text.data() + at, take);
    at += take;
    return static_cast<std::int64_t>(take);
  };
}

TReadBytes ReadFromFile(TLocalFile& file) {
  return [&file](char* buf, std::size_t n) { return file.Read(buf, n); };
}

// A regular file opened for reading; nullptr with err set otherwise (ENOENT when missing).
// Devices and pipes are refused: a cache is never an endless stream.
std::unique_ptr<TLocalFile> OpenCacheFile(const std::string& fileName, int& err) {
  auto file = TLocalFile::Open(fileName, TFileAccess::Read, kShare, err);
  if (!file) return nullptr;
  struct stat st {};
  if (::fstat(file->Fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
    err = EINVAL;
    return nullptr;
  }
  return file;
}

// ---- Values of lines ---------------------------------------------------------------------

std::string_view TrimBlanks(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

std::optional<std::int64_t> DecimalOf(std::string_view s) {
  s = TrimBlanks(s);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The components of a node path with "", "." and ".." resolved; ".." never climbs above the
// root. False for a path deeper than the depth limit.
bool NodePathComponents(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == npos) end = path.size();
    const std::string_view part = path.substr(begin, end - begin);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      if (parts.size() == static_cast<std::size_t>(kCacheDepthLimit)) return false;
      parts.push_back(part);
    }
    begin = end + 1;
  }
  return true;
}

std::string JoinedNodePath(const std::vector<std::string_view>& parts) {
  if (parts.empty()) return "/";
  std::string path;
  for (std::string_view part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

// Names a listing never gives (the parser drops them): passed over when read.
bool IsDroppedEntryName(std::string_view name) {
  return name.empty() || name == "." || name == "..";
}

bool HoldsLineEnd(std::string_view s) {
  return s.find_first_of("\r\n") != npos;
}

bool FitsLine(std::string_view s) {
  return s.size() <= kCacheLineLimit && !HoldsLineEnd(s);
}

// A link's name line as the file holds it. Also for a link whose name holds "->" but whose
// target is unknown, so that reading it back does not split the name.
std::string NameLine(const TremoteFileData& e) {
  const std::string_view name = e.Name();
  if (e.Kind != rkLink || (e.LinkTo().empty() && name.find("->") == npos)) return std::string(name);
  std::string line(name);
  line += " -> ";
  line += e.LinkTo();
  return line;
}

// Name and LinkTo of a link's name line: split at the first " -> " exactly as written; a bare
// "->" (an older or hand-made file) splits with both sides trimmed.
void SplitLinkLine(std::string_view line, std::string_view& name, std::string_view& linkTo) {
  if (const std::size_t spaced = line.find(" -> "); spaced != npos) {
    name = line.substr(0, spaced);
    linkTo = line.substr(spaced + 4);
  } else if (const std::size_t bare = line.find("->"); bare != npos) {
    name = TrimBlanks(line.substr(0, bare));
    linkTo = TrimBlanks(line.substr(bare + 2));
  } else {
    name = line;
    linkTo = {};
  }
}

bool EntryFits(const TremoteFileData& e) {
  if (e.Kind == rkLink && e.Name().find(" -> ") != npos) return false;  // would split wrongly
  if (!FitsLine(NameLine(e))) return false;
  for (TremoteField f : {rfSize, rfDate, rfAttr, rfOwner, rfGroup, rfExt})
    if (!FitsLine(e.Get(f))) return false;
  return true;
}

bool ListingFits(const TremoteFileList& entries) {
  return std::all_of(entries.begin(), entries.end(), EntryFits);
}

bool IsNodeName(std::string_view name) {
  return !IsDroppedEntryName(name) && name.find('/') == npos && !HoldsLineEnd(name);
}

// ---- Writing -------------------------------------------------------------------------------

// Collects the text and hands it on in pieces, so that a large tree is never held twice.
class TCacheWriter {
 public:
  using TSink = std::function<bool(std::string_view)>;
  explicit TCacheWriter(TSink sink) : sink_(std::move(sink)) {}

  void Line(std::string_view text) {
    buffer_ += text;
    buffer_ += "\r\n";
    if (buffer_.size() >= kReadChunk) Flush();
  }
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  void Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_(buffer_);
    buffer_.clear();
  }

  TSink sink_;
  std::string buffer_;
  bool ok_ = true;
};

void WriteEntry(TCacheWriter& out, const TremoteFileData& e) {
  out.Line(NameLine(e));
  for (TremoteField f : {rfSize, rfDate, rfAttr, rfOwner, rfGroup, rfExt})
    out.Line(e.Get(f));
  out.Line(std::to_string(e.Kind));
}

void WriteNodeBlock(TCacheWriter& out, const TRemoteNode& node, const std::string& path,
                    bool visible, bool onlyTree) {
  out.Line(path);
  out.Line(std::string(node.Expanded ? "1," : "0,") + (visible ? "1" : "0"));
  if (onlyTree || !node.Listed || !ListingFits(node.Entries)) {
    out.Line("-1");
    return;
  }
  out.Line(std::to_string(node.Entries.size()));
  for (const TremoteFileData& e : node.Entries)
    WriteEntry(out, e);
}

void WriteCache(TCacheWriter& out, const TRemoteTree& tree, const std::vector<std::string>& history,
                bool onlyTree) {
  std::vector<std::string_view> kept;
  for (const std::string& h : history) {
    if (kept.size() == kCacheHistoryLimit) break;
    if (!h.empty() && FitsLine(h)) kept.push_back(h);
  }
  out.Line(std::to_string(kCacheVersion));
  out.Line(std::to_string(kept.size()));
  for (std::string_view h : kept)
    out.Line(h);

  struct TPending {
    const TRemoteNode* Node;
    std::string Path;
    bool Visible;
    int Depth;
  };
  std::vector<TPending> stack{{&tree.Root(), "/", true, 0}};
  while (!stack.empty()) {
    TPending at = std::move(stack.back());
    stack.pop_back();
    WriteNodeBlock(out, *at.Node, at.Path, at.Visible, onlyTree);
    if (at.Depth == kCacheDepthLimit) continue;
    const bool childVisible = at.Visible && at.Node->Expanded;
    const std::string base = at.Depth == 0 ? "" : at.Path;
    const auto& children = at.Node->Children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const TRemoteNode& child = **it;
      if (!IsNodeName(child.RawName)) continue;  // and all below it
      std::string path = base + "/" + child.RawName;
      if (path.size() > kCacheLineLimit) continue;
      stack.push_back({&child, std::move(path), childVisible, at.Depth + 1});
    }
  }
}

// ---- Reading -------------------------------------------------------------------------------

// The first damage found, with its line, and how many more places were passed over.
class TProblems {
 public:
  explicit TProblems(std::string fileName) : fileName_(std::move(fileName)) {}
  void Add(std::size_t lineNumber, std::string_view what) {
    if (count_++ == 0) first_ = std::to_string(lineNumber) + " 行目: " + std::string(what);
  }
  std::string Message() const {
    if (count_ == 0) return "";
    std::string text = "キャッシュファイル " + fileName_ + " の " + first_;
    if (count_ > 1) text += " (ほか " + std::to_string(count_ - 1) + " か所)";
    return text + "。読めた所までを使います";
  }

 private:
  std::string fileName_;
  std::string first_;
  std::size_t count_ = 0;
};

constexpr std::string_view kBadVersion = "版数が数字ではありません";
constexpr std::string_view kBadHistoryCount = "履歴の数が 0 から 12 ではありません";
constexpr std::string_view kNotAPath = "ディレクトリのパスではありません";
constexpr std::string_view kBadCount = "エントリ数が数字ではありません";
constexpr std::string_view kCut = "ファイルが途中で終わっています";
constexpr std::string_view kTooDeep = "パスが深すぎます";
constexpr std::string_view kTooManyNodes = "ノードが多すぎます";
constexpr std::string_view kTwice = "同じディレクトリが二度あります";

// The version and history block. False when the file ends or is damaged there.
bool ReadHead(TLineReader& in, TProblems& problems, std::vector<std::string>* history) {
  TCacheLine line;
  if (!in.Next(line)) return false;  // an empty file: nothing cached
  const auto version = DecimalOf(line.Text);
  if (!line.Unusable.empty() || !version) {
    problems.Add(line.Number, kBadVersion);
    return false;
  }
  if (*version <= kCacheVersionWithoutHistory) return true;
  if (!in.Next(line)) {
    problems.Add(in.Lines() + 1, kCut);
    return false;
  }
  const auto count = DecimalOf(line.Text);
  if (!line.Unusable.empty() || !count || *count < 0 ||
      *count > static_cast<std::int64_t>(kCacheHistoryLimit)) {
    problems.Add(line.Number, kBadHistoryCount);
    return false;
  }
  for (std::int64_t i = 0; i < *count; ++i) {
    if (!in.Next(line)) {
      problems.Add(in.Lines() + 1, kCut);
      return false;
    }
    if (!line.Unusable.empty()) {
      problems.Add(line.Number, line.Unusable);
    } else if (history && !line.Text.empty()) {
      history->push_back(std::move(line.Text));
    }
  }
  return true;
}

struct TNodeKey {
  const TRemoteNode* Parent;
  std::string_view Name;
  bool operator==(const TNodeKey&) const = default;
};

struct TNodeKeyHash {
  std::size_t operator()(const TNodeKey& k) const {
    return std::hash<std::string_view>()(k.Name) ^ (std::hash<const void*>()(k.Parent) * 31);
  }
};

class TCacheLoader {
 public:
  TCacheLoader(TRemoteTree& tree, const TCacheLoadOptions& options, TCacheLoadResult& result,
               TProblems& problems)
      : tree_(tree), options_(options), result_(result), problems_(problems) {}

  void Load(TLineReader& in) {
    in_ = &in;
    if (!ReadHead(in, problems_, &result_.History)) return;
    TCacheLine path;
    while (in.Next(path))
      if (!ReadBlock(path)) break;
    SetButtons();
  }

 private:
  // One node block from its path line. False when reading cannot go on.
  bool ReadBlock(const TCacheLine& pathLine) {
    TRemoteNode* node = nullptr;
    if (!pathLine.Unusable.empty()) {
      problems_.Add(pathLine.Number, pathLine.Unusable);
    } else if (pathLine.Text.empty() || pathLine.Text.front() != '/') {
      problems_.Add(pathLine.Number, kNotAPath);
      return false;
    } else {
      node = NodeOfPath(pathLine);
    }
    TCacheLine state, count;
    if (!in_->Next(state) || !in_->Next(count)) {
      problems_.Add(in_->Lines() + 1, kCut);
      return false;
    }
    if (node) ApplyState(*node, state.Text);
    const auto entries = DecimalOf(count.Text);
    if (!count.Unusable.empty() || !entries || *entries < -1) {
      problems_.Add(count.Number, kBadCount);
      return false;
    }
    if (node) ++result_.Nodes;
    return ReadEntries(node, *entries);
  }

  // The block's node, made with any missing parents; nullptr when the block is passed over.
  TRemoteNode* NodeOfPath(const TCacheLine& pathLine) {
    std::vector<std::string_view> parts;
    if (!NodePathComponents(pathLine.Text, parts)) {
      problems_.Add(pathLine.Number, kTooDeep);
      return nullptr;
    }
    TRemoteNode* node = &tree_.Root();
    std::size_t found = 0;
    for (; found < parts.size(); ++found) {
      const auto it = children_.find({node, parts[found]});
      if (it == children_.end()) break;
      node = it->second;
    }
    const std::size_t missing = parts.size() - found;
    if (nodeCount_ + missing > in_->Offset() / kMinBytesPerNode + 1) {
      problems_.Add(pathLine.Number, kTooManyNodes);
      return nullptr;
    }
    for (std::size_t i = found; i < parts.size(); ++i) {
      TRemoteNode& child = tree_.AddChild(*node, parts[i]);
      children_.emplace(TNodeKey{node, child.RawName}, &child);
      ++nodeCount_;
      node = &child;
    }
    if (!withBlock_.insert(node).second) {
      problems_.Add(pathLine.Number, kTwice);
      return nullptr;
    }
    return node;
  }

  // "e,v": expanded, and visible (every ancestor expanded).
  void ApplyState(TRemoteNode& node, std::string_view state) {
    if (!state.empty() && state[0] == '1') tree_.SetExpanded(node, true);
    if (state.size() < 3 || state[2] != '1') return;
    // A node in openChain_ is expanded with all its ancestors; each node is walked once.
    for (TRemoteNode* up = node.Parent; up && !openChain_.contains(up); up = up->Parent) {
      tree_.SetExpanded(*up, true);
      openChain_.insert(up);
    }
  }

  // The entry lines of a block. A listing is taken whole or not at all. False when the file
  // ends inside them.
  bool ReadEntries(TRemoteNode* node, std::int64_t count) {
    const bool keep = node && count >= 0 && !options_.OnlyTree;
    bool whole = true;
    TremoteFileList entries;
    std::array<TCacheLine, kEntryLines> lines;
    for (std::int64_t i = 0; i < count; ++i) {
      for (TCacheLine& line : lines) {
        if (!in_->Next(line)) {
          problems_.Add(in_->Lines() + 1, kCut);
          return false;
        }
        if (!line.Unusable.empty()) {
          problems_.Add(line.Number, line.Unusable);
          whole = false;
        }
      }
      if (keep && whole) AddEntry(entries, lines);
    }
    if (keep && whole) {
      result_.Entries += entries.size();
      tree_.SetEntries(*node, entries);
    }
    return true;
  }

  static void AddEntry(TremoteFileList& entries, const std::array<TCacheLine, kEntryLines>& l) {
    const auto kind = DecimalOf(l[7].Text);
    const std::int32_t k =
        kind && *kind >= rkFile && *kind <= rkLink ? static_cast<std::int32_t>(*kind) : rkFile;
    TremoteFileTexts t;
    t.Name = l[0].Text;
    if (k == rkLink) {
      std::string_view linkTo;
      SplitLinkLine(l[0].Text, t.Name, linkTo);
      t.LinkTo = linkTo;
    }
    if (IsDroppedEntryName(t.Name)) return;
    t.Size = l[1].Text;
    t.Date = l[2].Text;
    t.Attr = l[3].Text;
    t.Owner = l[4].Text;
    t.Group = l[5].Text;
    t.Ext = l[6].Text;
    entries.emplace_back(t, k);
  }

  // A node that may still have subdirectories shows an expand button: one never listed, one
  // with children, one whose listing holds a directory or a link.
  void SetButtons() {
    for (TRemoteNode* node : tree_.Nodes()) {
      if (!node->Parent) continue;  // the root keeps its button
      node->HasButton =
          !node->Listed || !node->Children.empty() ||
          std::any_of(node->Entries.begin(), node->Entries.end(), [](const TremoteFileData& e) {
            return e.Kind == rkDirectory || e.Kind == rkLink;
          });
    }
  }

  TRemoteTree& tree_;
  const TCacheLoadOptions& options_;
  TCacheLoadResult& result_;
  TProblems& problems_;
  TLineReader* in_ = nullptr;
  std::unordered_map<TNodeKey, TRemoteNode*, TNodeKeyHash> children_;
  std::unordered_set<const TRemoteNode*> withBlock_;
  std::unordered_set<const TRemoteNode*> openChain_;
  std::size_t nodeCount_ = 0;
};

TCacheLoadResult LoadFrom(TLineReader& in, const std::string& fileName, TRemoteTree& tree,
                          const TCacheLoadOptions& options) {
  TCacheLoadResult result;
  result.Read = true;
  TProblems problems(fileName);
  TCacheLoader(tree, options, result, problems).Load(in);
  if (in.Error() != 0)
    result.Message = "キャッシュファイル " + fileName + " を読めません: " + ErrorText(in.Error());
  else
    result.Message = problems.Message();
  result.StartNode = CacheStartNode(tree, options.HostDir, options.HomeDir);
  return result;
}

// ---- Stale marks ---------------------------------------------------------------------------

// Byte range of a directory's count line and entry lines, when it has a listing in the file.
struct TStaleRange {
  std::uint64_t Begin = 0;
  std::uint64_t End = 0;
};

std::optional<TStaleRange> FindStaleRange(TLineReader& in, std::string_view path) {
  std::vector<std::string_view> parts;
  if (!NodePathComponents(path, parts)) return std::nullopt;
  const std::string target = JoinedNodePath(parts);
  TProblems ignored("");
  if (!ReadHead(in, ignored, nullptr)) return std::nullopt;
  TCacheLine pathLine, state, count, entry;
  while (in.Next(pathLine)) {
    if (pathLine.Unusable.empty() && (pathLine.Text.empty() || pathLine.Text.front() != '/'))
      return std::nullopt;
    if (!in.Next(state) || !in.Next(count)) return std::nullopt;
    const auto entries = DecimalOf(count.Text);
    if (!count.Unusable.empty() || !entries || *entries < -1) return std::nullopt;
    const bool match = pathLine.Unusable.empty() && NodePathComponents(pathLine.Text, parts) &&
                       JoinedNodePath(parts) == target;
    if (match && *entries < 0) return std::nullopt;
    TStaleRange range{count.Begin, count.End};
    for (std::int64_t i = 0; i < *entries; ++i) {
      for (std::size_t line = 0; line < kEntryLines; ++line) {
        if (!in.Next(entry)) {
          if (match) return range;  // cut short: the rest of the file goes
          return std::nullopt;
        }
        range.End = entry.End;
      }
    }
    if (match) return range;
  }
  return std::nullopt;
}

constexpr std::string_view kStaleCount = "-1\r\n";

bool CopyRange(TLocalFile& from, TLocalFile& to, std::uint64_t begin, std::uint64_t end) {
  if (from.Seek(static_cast<std::int64_t>(begin), SEEK_SET) < 0) return false;
  std::vector<char> buffer(kReadChunk);
  for (std::uint64_t left = end - begin; left > 0;) {
    const std::int64_t got = from.Read(buffer.data(), std::min<std::uint64_t>(left, kReadChunk));
    if (got <= 0) return false;
    if (to.Write(buffer.data(), static_cast<std::size_t>(got)) != got) return false;
    left -= static_cast<std::uint64_t>(got);
  }
  return true;
}

// Writes a new file beside fileName through write, then renames it over fileName.
TCacheResult ReplaceCacheFile(const std::string& fileName,
                              const std::function<bool(TLocalFile&)>& write) {
  const auto failed = [&](int err) {
    return TCacheResult{false,
                        "キャッシュファイル " + fileName + " を書き込めません: " + ErrorText(err)};
  };
  const std::string temp = UniqueTempName(fileName + ".tmp", "");
  if (temp.empty()) return failed(errno);
  int err = 0;
  auto file = TLocalFile::Open(temp, TFileAccess::Write, kShare, err);
  if (file && write(*file) && file->Flush()) {
    file.reset();
    if (ReplaceFile(temp, fileName)) return {};
    err = errno;
  } else if (file) {
    err = file->LastError();
  }
  file.reset();
  DeleteFile(temp);
  return failed(err);
}

}  // namespace

std::string CacheFileName(std::string_view programDir, std::string_view user,
                          std::string_view host) {
  std::string name;
  const auto append = [&name](std::string_view text, bool dropColons) {
    for (char c : text) {
      if (c == '/') {
        name += "%2F";
      } else if (c == '\0') {
        name += "%00";
      } else if (c != ':' || !dropColons) {
        name += c;
      }
    }
  };
  append(user, true);
  name += '@';
  append(host, false);
  return std::string(programDir) + "/" + name + ".cch";
}

std::string OlderCacheFileName(std::string_view cacheFileName) {
  std::string name(cacheFileName);
  if (name.ends_with(".cch")) name.resize(name.size() - 4);
  return name + ".txt";
}

std::string ListingCacheText(const TRemoteTree& tree, const std::vector<std::string>& history,
                             bool onlyTree) {
  std::string text;
  TCacheWriter out([&text](std::string_view piece) {
    text += piece;
    return true;
  });
  WriteCache(out, tree, history, onlyTree);
  out.Finish();
  return text;
}

TCacheResult SaveListingCache(const std::string& fileName, const TRemoteTree& tree,
                              const std::vector<std::string>& history,
                              const TCacheSaveOptions& options) {
  if (!options.SaveCache) {
    if (DeleteFile(fileName) || errno == ENOENT) return {};
    return {false, "キャッシュファイル " + fileName + " を削除できません: " + ErrorText(errno)};
  }
  TCacheResult result = ReplaceCacheFile(fileName, [&](TLocalFile& file) {
    TCacheWriter out([&file](std::string_view piece) {
      return file.Write(piece.data(), piece.size()) == static_cast<std::int64_t>(piece.size());
    });
    WriteCache(out, tree, history, options.OnlyTree);
    return out.Finish();
  });
  // An old cache would describe an older tree than the one the user last saw.
  if (!result.Ok) DeleteFile(fileName);
  return result;
}

TCacheLoadResult LoadListingCache(const std::string& fileName, TRemoteTree& tree,
                                  const TCacheLoadOptions& options) {
  tree.Reset(options.HostCaption);
  TCacheLoadResult result;
  const std::string older = OlderCacheFileName(fileName);
  if (FileExists(older) && !ReplaceFile(older, fileName)) {
    result.Message =
        "キャッシュファイル " + older + " を " + fileName + " にできません: " + ErrorText(errno);
  }
  if (!options.SaveCache) return result;
  int err = 0;
  auto file = OpenCacheFile(fileName, err);
  if (!file) {
    if (err != ENOENT)
      result.Message = "キャッシュファイル " + fileName + " を読めません: " + ErrorText(err);
    return result;
  }
  TLineReader in(ReadFromFile(*file));
  TCacheLoadResult loaded = LoadFrom(in, fileName, tree, options);
  if (loaded.Message.empty()) loaded.Message = std::move(result.Message);
  return loaded;
}

TCacheLoadResult LoadListingCacheText(std::string_view text, TRemoteTree& tree,
                                      const TCacheLoadOptions& options) {
  tree.Reset(options.HostCaption);
  if (!options.SaveCache) return {};
  TLineReader in(ReadFromText(text));
  return LoadFrom(in, "", tree, options);
}

TCacheResult MarkCacheStale(const std::string& fileName, std::string_view path) {
  int err = 0;
  auto file = OpenCacheFile(fileName, err);
  if (!file) {
    if (err == ENOENT) return {};
    return {false, "キャッシュファイル " + fileName + " を読めません: " + ErrorText(err)};
  }
  std::optional<TStaleRange> range;
  {
    TLineReader in(ReadFromFile(*file));
    range = FindStaleRange(in, path);
    if (in.Error() != 0)
      return {false, "キャッシュファイル " + fileName + " を読めません: " + ErrorText(in.Error())};
  }
  if (!range) return {};
  const std::int64_t size = file->Size();
  return ReplaceCacheFile(fileName, [&](TLocalFile& out) {
    return CopyRange(*file, out, 0, range->Begin) &&
           out.Write(kStaleCount.data(), kStaleCount.size()) ==
               static_cast<std::int64_t>(kStaleCount.size()) &&
           size >= 0 && CopyRange(*file, out, range->End, static_cast<std::uint64_t>(size));
  });
}

std::optional<std::string> MarkCacheStaleText(std::string_view text, std::string_view path) {
  TLineReader in(ReadFromText(text));
  const std::optional<TStaleRange> range = FindStaleRange(in, path);
  if (!range) return std::nullopt;
  std::string out(text.substr(0, range->Begin));
  out += kStaleCount;
  out += text.substr(range->End);
  return out;
}

std::string CacheStartDir(std::string_view hostDir, std::string_view homeDir) {
  if (hostDir.empty()) return std::string(homeDir);
  if (hostDir.front() != '/') return JoinRemotePath(homeDir, hostDir);
  return std::string(hostDir);
}

TRemoteNode* CacheStartNode(const TRemoteTree& tree, std::string_view hostDir,
                            std::string_view homeDir) {
  TRemoteNode* node = tree.FindNodeByPath(CacheStartDir(hostDir, homeDir));
  return node && node->Listed ? node : nullptr;
}

const TremoteFileList* ListingFromTree(const TRemoteTree& tree, std::string_view path) {
  const TRemoteNode* node = tree.FindNodeByPath(path);
  return node && node->Listed ? &node->Entries : nullptr;
}

}  // namespace kaminex
