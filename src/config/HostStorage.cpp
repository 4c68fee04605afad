/*
 * Reads and writes the host tree in section Hosts. Each node is one item: a group's caption, or a
 * comma-joined host line whose field positions are fixed by HostToLine and HostFromLine. Parent
 * and Expanded hold one value per node by absolute index and may continue under numbered keys.
 * LoadHostTree appends the nodes in order, then moves them under their parents, then sets their
 * expanded flags. SaveHostTree builds every line before it erases anything. The file version read
 * from Version/IniVersion decides how older host fields are read.
 */
#include "config/HostStorage.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "config/IntText.h"
#include "config/PasswordScramble.h"

namespace kaminex {
namespace {

constexpr int kHostFields = 32;
// A value read back is at most 2047 bytes, brackets included; longer Parent and Expanded texts
// continue under "Parent.1", "Parent.2", ... (cut at commas), which older readers ignore.
constexpr std::size_t kChunkBytes = 2000;
constexpr int kMaxTimeDiff = 1440;

// Example: "a,,b" gives "a", "" and "b"; an empty string gives one empty field.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = s.find(',', from);
    if (comma == std::string::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    out.push_back(s.substr(from, comma - from));
    from = comma + 1;
  }
}

std::string JoinCommas(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(',');
    out += parts[i];
  }
  return out;
}

void WriteLongList(TIniGT& ini, const std::string& key, const std::vector<std::string>& fields) {
  // Starting with one empty chunk makes chunks[0] exist, so the base key is written even for an
  // empty list.
  std::vector<std::string> chunks(1);
  for (const auto& f : fields) {
    std::string& last = chunks.back();
    // A field is never split, and a new chunk starts only when the current one is non-empty.
    // Example: a chunk of 1999 bytes plus "12" needs 1999+1+2 > 2000, so "12" opens a new chunk.
    if (!last.empty() && last.size() + 1 + f.size() > kChunkBytes) chunks.emplace_back();
    if (!chunks.back().empty()) chunks.back().push_back(',');
    chunks.back() += f;
  }
  ini.WriteString("Hosts", key, chunks[0]);
  for (std::size_t i = 1; i < chunks.size(); ++i)
    ini.WriteString("Hosts", key + "." + IntText(static_cast<long long>(i)), chunks[i]);
}

std::string ReadLongList(const TIniGT& ini, const std::string& key) {
  std::string value = ini.ReadString("Hosts", key, "");
  for (int i = 1;; ++i) {
    const std::string more = ini.ReadString("Hosts", key + "." + IntText(i), "");
    // Reading stops at the first missing or empty continuation. Rejoining with a comma restores
    // the cut that WriteLongList made between two fields.
    if (more.empty()) return value;
    value += "," + more;
  }
}

const char* Flag(bool b) {
  return b ? "1" : "0";
}

int KanjiCode(const std::string& field, int version, int highest) {
  int code = ParseIntText(field).value_or(-1);
  // Before version 151 codes above 0 were stored one higher: a stored 2 reads as 1, and 0 stays 0.
  if (version < 151 && code > 0) --code;
  // An unparseable, negative or too-high code becomes 0; e.g. 9 with highest 3 gives 0.
  return code < 0 || code > highest ? 0 : code;
}

// A keyring entry key as HostToLine writes it: letters and digits only.
bool EntryKey(const std::string& s) {
  // At most 64 ASCII letters or digits. The unsigned char conversion keeps bytes above 127 from
  // reaching isalnum as negative values.
  return !s.empty() && s.size() <= 64 &&
         std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

std::string HostToLine(const THost& h) {
  // The password goes into the line only when SavePass is set and no valid keyring key exists;
  // otherwise field 10 is empty.
  const bool inKeyring = h.SavePass && EntryKey(h.KeyringEntry);
  const std::string pass = h.SavePass && !inKeyring ? ScramblePassword(h.Pass) : std::string();
  // The order here is the file's field order; HostFromLine reads each field by the same index.
  std::vector<std::string> f = {WithoutCommas(h.HostName),
                                WithoutCommas(h.Host),
                                WithoutCommas(h.Port),
                                WithoutCommas(h.User),
                                WithoutCommas(h.HostDir),
                                WithoutCommas(h.LocalDir),
                                Flag(h.Anonymous),
                                Flag(h.Reserved1),
                                IntText(h.TimeDiff),
                                pass,
                                WithoutCommas(h.AttribCmd),
                                Flag(h.FireWall),
                                Flag(h.Pasv),
                                Flag(h.UseList),
                                IntText(h.NameCode),
                                WithoutCommas(h.ListOption),
                                Flag(h.KeepTimeStamp),
                                Flag(h.SavePosition),
                                Flag(h.NotFullPath),
                                Flag(h.SavePass),
                                IntText(h.FileCode),
                                Flag(h.SaveCache),
                                Flag(h.RasDisconnect),
                                Flag(h.NotSubDir),
                                Flag(h.Reserved2),
                                Flag(h.MirrorConfirm),
                                Flag(h.OnlyTree),
                                Flag(h.SaveLocalPosition),
                                IntText(h.AfterQueue),
                                Flag(h.FollowPasv),
                                IntText(h.TlsMode)};
  // Only then: lines without it stay as older versions wrote them.
  if (inKeyring) f.push_back(h.KeyringEntry);
  return JoinCommas(f);
}

THost HostFromLine(const std::string& line, int version) {
  std::vector<std::string> f = SplitCommas(line);
  // Padding to 32 makes every index read below valid for short lines; any extra fields are kept
  // but unused.
  f.resize(std::max<std::size_t>(f.size(), kHostFields));
  // Only an exact "1" counts as set.
  auto on = [&](int i) { return f[i] == "1"; };
  THost h;
  h.HostName = f[0];
  h.Host = f[1];
  h.Port = f[2];
  h.User = f[3];
  h.HostDir = f[4];
  h.LocalDir = f[5];
  h.Anonymous = on(6);
  h.Reserved1 = on(7);
  // Example: 2000 becomes 1440, -3000 becomes -1440, and text that does not parse becomes 0.
  h.TimeDiff = std::clamp(ParseIntText(f[8]).value_or(0), -kMaxTimeDiff, kMaxTimeDiff);
  h.Pass = UnscramblePassword(f[9]);
  h.AttribCmd = f[10].empty() ? "SITE CHMOD" : f[10];
  h.FireWall = on(11);
  h.Pasv = on(12);
  h.UseList = on(13);
  h.NameCode = KanjiCode(f[14], version, static_cast<int>(kNameCodeCaptions.size()) - 1);
  h.ListOption = f[15].empty() ? "-alL" : f[15];
  h.KeepTimeStamp = on(16);
  h.SavePosition = on(17);
  h.NotFullPath = on(18);
  // Lines from before version 140 count as saving the password whatever field 20 holds.
  h.SavePass = on(19) || version < 140;
  h.FileCode = KanjiCode(f[20], version, static_cast<int>(kFileCodeCaptions.size()) - 1);
  // An empty field means on, so lines written without this field keep it enabled.
  h.SaveCache = f[21].empty() || on(21);
  h.RasDisconnect = on(22);
  h.NotSubDir = on(23);
  h.Reserved2 = on(24);
  h.MirrorConfirm = f[25].empty() || on(25);
  h.OnlyTree = on(26);
  h.SaveLocalPosition = on(27);
  // Example: with RasDisconnect set, an empty field 28 or an out-of-range "9" both give AfterQueue
  // 2; without it, they give 0.
  const int rasDefault = h.RasDisconnect ? 2 : 0;
  const int after = ParseIntText(f[28]).value_or(rasDefault);
  h.AfterQueue = after < 0 || after > 4 ? rasDefault : after;
  h.FollowPasv = on(29);
  // Older files have no field 31: plain FTP, as they were.
  const int tls = ParseIntText(f[30]).value_or(0);
  h.TlsMode = tls < 0 || tls >= static_cast<int>(kTlsModeCaptions.size()) ? 0 : tls;
  // Field 32: the password lives in the keyring under this key (THostPasswords reads it).
  if (h.SavePass && EntryKey(f[31])) h.KeyringEntry = f[31];
  return h;
}

void LoadHostTree(const TIniGT& ini, THostTree& tree) {
  tree.Clear();
  std::vector<std::string> items;
  ini.ReadStrings("Hosts", "Host", items);
  // With no items the tree stays empty and Parent, Expanded and the selection are not read.
  if (items.empty()) return;
  const int version = ini.ReadInteger("Version", "IniVersion", 100);
  const std::string parents = ReadLongList(ini, "Parent");
  const std::string expanded = ReadLongList(ini, "Expanded");
  const int selected = ini.ReadInteger("Connect", "Selected", -1);

  THostNode* lastGroup = nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Captions are stored without commas and host lines always contain them, so a comma-free item
    // is a group.
    if (items[i].find(',') == std::string::npos) {
      lastGroup = tree.AppendGroup(items[i]);
      continue;
    }
    // Without a Parent list, a host joins the last group above it. With one, hosts start at the
    // top level and Reparent places every node afterwards.
    THostNode* parent = parents.empty() ? lastGroup : nullptr;
    THostNode* host = tree.AppendHost(HostFromLine(items[i], version), parent);
    // Selected is an absolute item index; an index that points at a group selects nothing.
    if (static_cast<int>(i) == selected) tree.Select(host);
  }

  if (!parents.empty()) {
    const auto fields = SplitCommas(parents);
    for (std::size_t j = 0; j < fields.size(); ++j) {
      const auto p = ParseIntText(fields[j]);
      // -1 means top level and an unparseable entry is skipped; both leave the node where it was
      // appended.
      if (!p || *p == -1) continue;
      // A damaged entry (no such node, a host, the node itself or below it) leaves the node
      // where it is rather than breaking the tree.
      tree.Reparent(tree.NodeAt(static_cast<int>(j)), tree.NodeAt(*p));
    }
  }
  // A file without an Expanded list shows every group expanded.
  if (expanded.empty()) {
    tree.ExpandAll(true);
  } else {
    const auto flags = SplitCommas(expanded);
    const auto nodes = tree.Nodes();
    for (std::size_t j = 0; j < nodes.size(); ++j)
      nodes[j]->Expanded = j < flags.size() && flags[j] == "1";
  }
}

void SaveHostTree(TIniGT& ini, const THostTree& tree) {
  const auto nodes = tree.Nodes();
  std::vector<std::string> items;
  std::vector<std::string> parents;
  std::vector<std::string> expanded;
  items.reserve(nodes.size());
  for (const THostNode* n : nodes) {
    // HostToLine may throw here, inside the loop, which ends before any write.
    items.push_back(n->IsGroup ? WithoutCommas(n->Caption()) : HostToLine(n->Host));
    parents.push_back(IntText(n->Parent ? tree.AbsoluteIndex(n->Parent) : -1));
    expanded.push_back(n->Expanded ? "1" : "0");
  }
  // Selected lives in section Connect, so the erase of Hosts below does not remove it.
  ini.WriteInteger("Connect", "Selected", tree.Current() ? tree.AbsoluteIndex(tree.Current()) : -1);
  // Erasing removes Host items and Parent.N or Expanded.N continuation keys left from a larger
  // earlier tree.
  ini.EraseSection("Hosts");
  ini.WriteStrings("Hosts", "Host", items);
  WriteLongList(ini, "Parent", parents);
  WriteLongList(ini, "Expanded", expanded);
}

void LoadHostManager(const TIniGT& ini, THostTree& tree, TDialogPosRec& pos) {
  pos = LoadHostManagerPos(ini);
  LoadHostTree(ini, tree);
}

void SaveHostManager(TIniGT& ini, const THostTree& tree, const TDialogPosRec& pos) {
  SaveHostManagerPos(ini, pos);
  SaveHostTree(ini, tree);
}

}  // namespace kaminex
