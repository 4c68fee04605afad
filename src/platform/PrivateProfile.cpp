#include "platform/PrivateProfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "platform/WholeFileWrite.h"

namespace kaminex {
namespace {

// Larger files are not profiles; refusing them keeps a stray path from filling memory, and a
// write never replaces a file it could not read.
constexpr off_t kMaxProfileFile = 64 * 1024 * 1024;
// A file changed within this many seconds may have been changed again without its time stamp
// moving (the clock ticks in milliseconds), so its bytes are compared before the parse is
// trusted.
constexpr time_t kRacySeconds = 2;

// Files are parsed by the rules of their code. In UTF-8 no byte of a multi-byte character is
// ASCII, so every "[", "]", "=" and letter byte is one; in Shift_JIS the second byte of a
// double-byte character may be "]", "=", "\\" or a letter and belongs to its character.
enum class TextCode { Utf8, Sjis };

bool IsSjisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of the valid UTF-8 sequence at s[i]; a byte that starts none is a character of its own.
std::size_t Utf8Size(std::string_view s, std::size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 1;
  }
  return n;
}

std::size_t CharSize(std::string_view s, std::size_t i, TextCode code) {
  if (code == TextCode::Utf8) return Utf8Size(s, i);
  return IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Position of a single-byte character, never inside a character of the code.
std::size_t FindSingleByte(std::string_view s, char c, TextCode code, std::size_t from = 0) {
  if (code == TextCode::Utf8) return s.find(c, from);
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == c) return i;
    if (IsSjisLead(static_cast<unsigned char>(s[i]))) ++i;
  }
  return std::string_view::npos;
}

// ASCII letters folded; the bytes of multi-byte characters kept as they are (ア 83 41 and
// ム 83 61 stay apart in Shift_JIS).
std::string FoldName(std::string_view s, TextCode code = TextCode::Utf8) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (code == TextCode::Sjis && IsSjisLead(c))
      ++i;
    else if (c >= 'A' && c <= 'Z')
      out[i] = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// The value as the caller gets it: C-string semantics (a NUL ends it, as in the Windows
// buffer), and no character of its code cut in half by the length limit.
std::string LimitValue(std::string_view v, TextCode code = TextCode::Utf8) {
  v = v.substr(0, v.find('\0'));
  if (v.size() <= kMaxProfileValue) return std::string(v);
  std::size_t end = 0;
  while (end < kMaxProfileValue) {
    const std::size_t step = CharSize(v, end, code);
    if (end + step > kMaxProfileValue) break;
    end += step;
  }
  return std::string(v.substr(0, end));
}

struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string raw;     // without its line end
  std::string name;    // section or key name, trimmed
  std::string folded;  // name, folded for matching
  std::string value;   // trimmed value of an entry as a read gives it: cut, and in UTF-8
  int owner = -1;      // index of the section line an entry belongs to; -1 outside any section
};

struct SectionIndex {
  std::string name;                                     // first spelling
  std::vector<std::string> keyOrder;                    // first spellings
  std::unordered_map<std::string, std::string> values;  // folded key -> first value
};

// A parsed profile. Sections of the same name are read as one (the first value of a key wins),
// so nothing stored under a repeated header is hidden.
struct Document {
  std::vector<Line> lines;
  std::vector<std::string> sectionOrder;  // folded names
  std::unordered_map<std::string, SectionIndex> sections;

  const SectionIndex* Find(std::string_view section) const {
    auto it = sections.find(FoldName(TrimBlanks(section)));
    return it == sections.end() ? nullptr : &it->second;
  }
  std::optional<std::string> Value(std::string_view section, std::string_view key) const {
    const SectionIndex* s = Find(section);
    if (!s) return std::nullopt;
    auto it = s->values.find(FoldName(TrimBlanks(key)));
    if (it == s->values.end()) return std::nullopt;
    return it->second;
  }
};

Line ClassifyLine(std::string raw, TextCode code) {
  Line line;
  line.raw = std::move(raw);
  const std::string_view t = TrimBlanks(line.raw);
  if (t.empty() || t.front() == ';') return line;
  if (t.front() == '[') {
    const std::size_t close = FindSingleByte(t, ']', code, 1);
    if (close == std::string_view::npos) return line;  // malformed header, see BuildIndex
    line.kind = Line::kSection;
    line.name = std::string(TrimBlanks(t.substr(1, close - 1)));
    line.folded = FoldName(line.name, code);
    return line;
  }
  const std::size_t eq = FindSingleByte(t, '=', code);
  if (eq == std::string_view::npos) return line;
  const std::string_view key = TrimBlanks(t.substr(0, eq));
  if (key.empty()) return line;
  line.kind = Line::kEntry;
  line.name = std::string(key);
  line.folded = FoldName(key, code);
  line.value = LimitValue(TrimBlanks(t.substr(eq + 1)), code);
  return line;
}

bool IsMalformedHeader(const Line& line) {
  const std::string_view t = TrimBlanks(line.raw);
  return line.kind == Line::kOther && !t.empty() && t.front() == '[';
}

void BuildIndex(Document& doc) {
  int owner = -1;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    Line& line = doc.lines[i];
    if (line.kind == Line::kSection) {
      // A header without a name opens a section nobody can ask for.
      owner = line.name.empty() ? -1 : static_cast<int>(i);
      if (owner >= 0 && doc.sections.find(line.folded) == doc.sections.end()) {
        doc.sectionOrder.push_back(line.folded);
        doc.sections[line.folded].name = line.name;
      }
      continue;
    }
    // Keys after a broken header such as "[Hosts" belong to no section rather than being
    // taken for keys of the section before it.
    if (IsMalformedHeader(line)) owner = -1;
    if (line.kind != Line::kEntry) continue;
    line.owner = owner;
    if (owner < 0) continue;
    SectionIndex& section = doc.sections[doc.lines[owner].folded];
    if (section.values.emplace(line.folded, line.value).second)
      section.keyOrder.push_back(line.name);
  }
}

std::vector<Line> SplitLines(std::string_view bytes, TextCode code) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start && bytes[end - 1] == '\r') --end;
    lines.push_back(ClassifyLine(std::string(bytes.substr(start, end - start)), code));
    start = next;
  }
  return lines;
}

std::shared_ptr<Document> Parse(std::string_view bytes) {
  auto doc = std::make_shared<Document>();
  doc->lines = SplitLines(bytes, TextCode::Utf8);
  BuildIndex(*doc);
  return doc;
}

// ---- Shift_JIS files ----

TProfileSjisReader& SjisReader() {
  static TProfileSjisReader reader;
  return reader;
}

// A Shift_JIS file's lines, found and cut by the Shift_JIS rules, then every text in UTF-8.
std::shared_ptr<Document> ParseSjis(std::string_view bytes, const TProfileSjisReader& reader,
                                    std::vector<int>& brokenLines) {
  auto doc = std::make_shared<Document>();
  doc->lines = SplitLines(bytes, TextCode::Sjis);
  for (std::size_t i = 0; i < doc->lines.size(); ++i) {
    Line& line = doc->lines[i];
    bool broken = false;
    line.raw = reader.ToUtf8(line.raw, broken);
    if (line.kind != Line::kOther) {
      line.name = reader.ToUtf8(line.name, broken);
      line.folded = FoldName(line.name);
    }
    // Cut as Windows read it, then held to the same limit in UTF-8, so that the value reads
    // the same once the file has been written back.
    if (line.kind == Line::kEntry) line.value = LimitValue(reader.ToUtf8(line.value, broken));
    if (broken) brokenLines.push_back(static_cast<int>(i) + 1);
  }
  BuildIndex(*doc);
  return doc;
}

struct Decoded {
  std::shared_ptr<Document> doc;
  TProfileReading reading;
};

Decoded Decode(std::string_view bytes) {
  Decoded d{Parse(bytes), {}};
  const TProfileSjisReader& reader = SjisReader();
  if (!reader.IsSjis || !reader.ToUtf8) return d;
  const TProfileLookup lookup = [&d](std::string_view section, std::string_view key) {
    return d.doc->Value(section, key);
  };
  try {
    if (!reader.IsSjis(bytes, lookup)) return d;
    std::vector<int> brokenLines;
    d.doc = ParseSjis(bytes, reader, brokenLines);
    d.reading = {true, std::move(brokenLines)};
  } catch (...) {
    // A reader that cannot work (no code table) leaves the bytes as they are: a read never
    // fails.
  }
  return d;
}

std::string Serialize(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) {
    out += line.raw;
    out += "\r\n";
  }
  return out;
}

// ---- edits on the line list; each returns whether anything changed ----

bool SetValue(std::vector<Line>& lines, std::string_view section, std::string_view key,
              std::string_view value) {
  const std::string fs = FoldName(section);
  const std::string fk = FoldName(key);
  int firstHeader = -1;
  int lastOfFirst = -1;  // last entry (or the header) of the first section of that name
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.kind == Line::kSection && firstHeader < 0 && line.folded == fs) {
      firstHeader = lastOfFirst = static_cast<int>(i);
    }
    if (line.kind != Line::kEntry || line.owner < 0 || lines[line.owner].folded != fs) continue;
    if (line.owner == firstHeader) lastOfFirst = static_cast<int>(i);
    if (line.folded == fk) {
      std::string raw = line.name + "=" + std::string(value);
      if (raw == line.raw) return false;
      lines[i].raw = std::move(raw);
      return true;
    }
  }
  Line entry;
  entry.raw = std::string(key) + "=" + std::string(value);
  if (firstHeader >= 0) {
    lines.insert(lines.begin() + lastOfFirst + 1, std::move(entry));
    return true;
  }
  Line header;
  header.raw = "[" + std::string(section) + "]";
  lines.push_back(std::move(header));
  lines.push_back(std::move(entry));
  return true;
}

bool EraseKey(std::vector<Line>& lines, std::string_view section, std::string_view key) {
  const std::string fs = FoldName(section);
  const std::string fk = FoldName(key);
  std::vector<Line> kept;
  for (Line& line : lines) {
    const bool hit = line.kind == Line::kEntry && line.owner >= 0 && line.folded == fk &&
                     lines[line.owner].folded == fs;
    if (!hit) kept.push_back(line);
  }
  if (kept.size() == lines.size()) return false;
  lines = std::move(kept);
  return true;
}

bool EraseSection(std::vector<Line>& lines, std::string_view section) {
  const std::string fs = FoldName(section);
  std::vector<Line> kept;
  bool inside = false;
  for (const Line& line : lines) {
    if (line.kind == Line::kSection)
      inside = line.folded == fs;
    else if (IsMalformedHeader(line))
      inside = false;
    if (!inside) kept.push_back(line);
  }
  if (kept.size() == lines.size()) return false;
  lines = std::move(kept);
  return true;
}

// ---- names and values a write accepts ----

bool HasLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool ValidSection(std::string_view s) {
  return !s.empty() && !HasLineBreakOrNul(s) &&
         FindSingleByte(s, ']', TextCode::Utf8) == std::string_view::npos;
}

bool ValidKey(std::string_view k) {
  return !k.empty() && !HasLineBreakOrNul(k) &&
         FindSingleByte(k, '=', TextCode::Utf8) == std::string_view::npos && k.front() != '[' &&
         k.front() != ';';
}

// ---- the file and its cache ----

struct Signature {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime = {};
  timespec ctime = {};

  static Signature Of(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  bool operator==(const Signature& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
  bool Racy() const {
    const time_t now = ::time(nullptr);
    return exists && (mtime.tv_sec >= now - kRacySeconds || ctime.tv_sec >= now - kRacySeconds);
  }
};

struct CacheEntry {
  Signature signature;
  std::string bytes;  // as the file holds them
  std::shared_ptr<const Document> doc;
  TProfileReading reading;
};

std::mutex gCacheMutex;
std::unordered_map<std::string, CacheEntry>& Cache() {
  static std::unordered_map<std::string, CacheEntry> cache;
  return cache;
}

// The file's real place, so that every name of one file shares one cache entry and a write
// through a symbolic link replaces the target, not the link.
bool CanonicalPath(const std::string& path, std::string& out) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    out = real;
    ::free(real);
    return true;
  }
  if (errno != ENOENT) return false;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") {
    errno = EISDIR;
    return false;
  }
  char* realDir = ::realpath(dir.c_str(), nullptr);
  if (!realDir) return false;
  out = std::string(realDir) + (std::string_view(realDir) == "/" ? "" : "/") + base;
  ::free(realDir);
  return true;
}

bool ReadAll(int fd, off_t size, std::string& bytes) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(size));
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > static_cast<std::size_t>(kMaxProfileFile)) {
      errno = EFBIG;
      return false;
    }
  }
}

// The current content of the file at a canonical path, from the cache when the file has not
// changed. Null with errno when the file exists but cannot be read; an absent file is empty.
const CacheEntry* Load(const std::string& path) {
  auto& cache = Cache();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return nullptr;
    CacheEntry& entry = cache[path];
    entry = CacheEntry{Signature{}, std::string(), Parse(""), {}};
    return &entry;
  }
  auto it = cache.find(path);
  if (it != cache.end() && it->second.signature == Signature::Of(st) &&
      !it->second.signature.Racy())
    return &it->second;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ok = false;
  }
  if (ok && st.st_size > kMaxProfileFile) {
    errno = EFBIG;
    ok = false;
  }
  if (ok) ok = ReadAll(fd, st.st_size, bytes);
  const int saved = errno;
  ::close(fd);
  if (!ok) {
    errno = saved;
    return nullptr;
  }
  CacheEntry& entry = cache[path];
  if (!entry.doc || entry.bytes != bytes) {
    Decoded decoded = Decode(bytes);
    entry.doc = std::move(decoded.doc);
    entry.reading = std::move(decoded.reading);
    entry.bytes = std::move(bytes);
  }
  entry.signature = Signature::Of(st);
  return &entry;
}

// What a read works on: the file's parse, or an empty one when it cannot be read.
CacheEntry EntryForRead(const std::string& fileName) {
  static const std::shared_ptr<const Document> empty = Parse("");
  std::string systemPath, path;
  if (!ToSystemPath(fileName, systemPath) || !CanonicalPath(systemPath, path))
    return {{}, {}, empty, {}};
  std::lock_guard<std::mutex> lock(gCacheMutex);
  const CacheEntry* entry = Load(path);
  if (!entry) return {{}, {}, empty, {}};
  return {entry->signature, {}, entry->doc, entry->reading};
}

std::shared_ptr<const Document> DocumentForRead(const std::string& fileName) {
  return EntryForRead(fileName).doc;
}

// Serialises writers of one folder across processes, so that two programs sharing a profile
// do not lose each other's keys. Gives up waiting after a while rather than hang; the write
// then goes ahead unguarded.
class FolderWriteLock {
 public:
  explicit FolderWriteLock(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    for (int i = 0; i < 1000; ++i) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~FolderWriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;

 private:
  int fd_ = -1;
};

// Writes the bytes to a new file beside the target and renames it over the target. The file
// holds passwords: a new one is private to its user, and an existing one loses the group's
// and others' permissions.
bool ReplaceFile(const std::string& path, const std::string& bytes, const Signature& old) {
  return WriteWholeFile(path, bytes, {.KeepMode = old.exists, .Private = true});
}

template <typename Edit>
bool EditProfile(const std::string& fileName, Edit edit) {
  std::string systemPath, path;
  if (!ToSystemPath(fileName, systemPath) || !CanonicalPath(systemPath, path)) return false;
  std::lock_guard<std::mutex> lock(gCacheMutex);
  FolderWriteLock folderLock(path.substr(0, path.rfind('/') + 1));
  const CacheEntry* current = Load(path);
  if (!current) return false;  // never replace what could not be read
  std::vector<Line> lines = current->doc->lines;
  if (!edit(lines)) return true;
  const std::string bytes = Serialize(lines);
  if (bytes == current->bytes && current->signature.exists) return true;
  if (!ReplaceFile(path, bytes, current->signature)) return false;
  // What this layer writes is UTF-8, whatever the file was before.
  struct stat st;
  CacheEntry& entry = Cache()[path];
  entry.doc = Parse(bytes);
  entry.reading = {};
  entry.bytes = bytes;
  entry.signature = ::stat(path.c_str(), &st) == 0 ? Signature::Of(st) : Signature{};
  return true;
}

bool Invalid() {
  errno = EINVAL;
  return false;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, const std::string& fileName) {
  const auto doc = DocumentForRead(fileName);
  if (auto value = doc->Value(section, key)) return std::move(*value);
  return LimitValue(def);
}

TProfileReading GetPrivateProfileReading(const std::string& fileName) {
  return EntryForRead(fileName).reading;
}

void SetProfileSjisReader(TProfileSjisReader reader) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  SjisReader() = std::move(reader);
  // Files already read were read by the old rules.
  Cache().clear();
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& fileName) {
  const auto doc = DocumentForRead(fileName);
  std::vector<std::string> names;
  for (const std::string& folded : doc->sectionOrder)
    names.push_back(doc->sections.at(folded).name);
  return names;
}

std::vector<std::string> GetPrivateProfileSectionKeys(std::string_view section,
                                                      const std::string& fileName) {
  const auto doc = DocumentForRead(fileName);
  const SectionIndex* s = doc->Find(section);
  return s ? s->keyOrder : std::vector<std::string>();
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& fileName) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  if (!ValidSection(section) || !ValidKey(key) || HasLineBreakOrNul(value)) return Invalid();
  return EditProfile(
      fileName, [&](std::vector<Line>& lines) { return SetValue(lines, section, key, value); });
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& fileName) {
  if (!section) return Invalid();
  if (!key) return ErasePrivateProfileSection(section, fileName);
  if (!value) return ErasePrivateProfileKey(section, key, fileName);
  return WritePrivateProfileString(std::string_view(section), std::string_view(key),
                                   std::string_view(value), fileName);
}

bool ErasePrivateProfileKey(std::string_view section, std::string_view key,
                            const std::string& fileName) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  if (!ValidSection(section) || !ValidKey(key)) return Invalid();
  return EditProfile(fileName,
                     [&](std::vector<Line>& lines) { return EraseKey(lines, section, key); });
}

bool ErasePrivateProfileSection(std::string_view section, const std::string& fileName) {
  section = TrimBlanks(section);
  if (!ValidSection(section)) return Invalid();
  return EditProfile(fileName,
                     [&](std::vector<Line>& lines) { return EraseSection(lines, section); });
}

}  // namespace kaminex
