/*
 * Plans remote operations without running them. Each Plan function turns a selection, a listing
 * and typed text into a TRemoteOpPlan of actions, a question to confirm, refusal lines and the
 * directories to list again. Typed names pass CheckTyped and come out in the server's code through
 * the TNameCodec, while listed entries pass TakeEntry, so an odd name is refused instead of acted
 * on. The other functions serve the same commands: which commands are enabled, conversions between
 * permission modes, boxes and text, the command history, a space-usage report over the remote
 * tree, and matching remote dates to local files.
 */
#include "transfer/TRemoteOps.h"

#include <algorithm>
#include <deque>

#include "listing/TRemoteTree.h"
#include "platform/FileSystem.h"
#include "textconv/DateText.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

constexpr const char* kRenameRefused = "名前を変更できません： ";
constexpr const char* kMkdRefused = "ディレクトリを作成できません： ";
constexpr const char* kEntryRefused = "この名前のファイルは操作できません： ";

// Bytes below 0x20 and DEL count; bytes from 0x80 up do not, so multibyte names pass.
bool HasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Case is ignored only for ASCII letters in the codec's text code, and only between names of equal
// byte length: "ABC" and "abc" match with ignoreCase and never without it.
bool SameName(std::string_view a, std::string_view b, bool ignoreCase, const TNameCodec& codec) {
  if (!ignoreCase) return a == b;
  const TTextCode code = TextCodeOfNameCode(codec.Code());
  return a.size() == b.size() && LowerAscii(a, code) == LowerAscii(b, code);
}

std::string ChildPath(const std::string& dir, std::string_view name) {
  return JoinRemotePath(dir, name);
}

// Compared after normalizing, with a slash added after the directory: "/a" and "/a/b" are inside
// "/a", but "/ab" is not. With "/", every absolute path is inside.
bool IsInside(const std::string& path, const std::string& dir) {
  const std::string d = NormalizeRemotePath(dir);
  const std::string p = NormalizeRemotePath(path);
  if (p == d) return true;
  const std::string prefix = d == "/" ? "/" : d + "/";
  return p.compare(0, prefix.size(), prefix) == 0;
}

// The checks every typed name passes, whatever it is for.
TNameCheckResult CheckTyped(const std::string& typed, const TNameCodec& codec,
                            const char* refused) {
  // Checks in order and keeps the first failure: empty, slash or control character, "." or "..",
  // then a name the server's code cannot carry. ServerName is set only when all of them pass.
  TNameCheckResult r;
  if (typed.empty()) {
    r.Check = TNameCheck::Empty;
    r.Message = std::string(refused) + "名前が空です";
  } else if (typed.find('/') != std::string::npos || HasControl(typed)) {
    r.Check = TNameCheck::Unsafe;
    r.Message = std::string(refused) + "「/」や制御文字は名前に使えません： " + DisplayText(typed);
  } else if (typed == "." || typed == "..") {
    r.Check = TNameCheck::DotName;
    r.Message = std::string(refused) + "「.」と「..」は名前にできません";
  } else {
    std::string bad;
    if (auto server = codec.ToServer(typed, &bad)) {
      r.ServerName = std::move(*server);
    } else {
      r.Check = TNameCheck::Unmappable;
      r.Message = std::string(refused) + UnmappableNameText(typed, bad);
    }
  }
  return r;
}

// Entries whose names could name something outside their directory are left out, with a line.
bool TakeEntry(TRemoteOpPlan& plan, const TremoteFileData& entry, const TNameCodec& codec) {
  // A refused entry is named in display text and adds no action.
  if (IsPlainEntryName(entry.Name())) return true;
  plan.Refusals.push_back(kEntryRefused + codec.ToDisplay(entry.Name()));
  return false;
}

}  // namespace

TRemoteCommandStates RemoteCommandStates(const TRemoteCommandContext& c) {
  TRemoteCommandStates s;
  const bool node = c.NodeSelected;
  // folderOrItems needs a connection and either a non-root tree node or any list selection; items
  // needs both a node and a list selection. ListCommands picks the stricter items rule for rename
  // and delete.
  const bool folderOrItems = c.Available && ((node && !c.NodeIsRoot) || c.ListSelected > 0);
  const bool items = c.Available && node && c.ListSelected > 0;
  s.Rename = c.ListCommands ? items : folderOrItems;
  s.Attrib = items;
  s.ReOpen = folderOrItems && node;
  s.MakeDir = c.Available && node;
  // Space usage and time matching need only a node, not Available.
  s.SpaceUsage = node;
  s.Quote = c.Available;
  // From the tree, delete needs a node that is not the root, unless list items are selected as
  // well.
  s.Delete = c.ListCommands ? items : c.Available && node && (!c.NodeIsRoot || c.ListSelected > 0);
  s.MatchTimes = node;
  return s;
}

// Refuses empty names, "." and "..", any slash and control characters: names that could reach
// outside their directory or break a command.
bool IsPlainEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         !HasControl(name);
}

// ---- delete ----

std::string DeleteQuestion(const std::vector<std::string>& dirNames,
                           const std::vector<std::string>& fileNames) {
  // One directory "a" and two files give "ディレクトリ a と2個のファイルを削除します": a single name is shown,
  // several are counted, and "と" joins the parts only when both are present.
  std::string text;
  if (dirNames.size() == 1)
    text = "ディレクトリ " + dirNames.front() + " ";
  else if (dirNames.size() > 1)
    text = std::to_string(dirNames.size()) + "個のディレクトリ";
  if (!dirNames.empty() && !fileNames.empty()) text += "と";
  if (fileNames.size() == 1)
    text += fileNames.front() + " ";
  else if (fileNames.size() > 1)
    text += std::to_string(fileNames.size()) + "個のファイル";
  return text + "を削除します";
}

TRemoteOpPlan PlanDeleteEntries(const std::string& dir, const TremoteFileList& entries,
                                const TNameCodec& codec) {
  TRemoteOpPlan plan;
  std::vector<std::string> dirNames, fileNames;
  std::vector<TRemoteAction> files;
  for (const TremoteFileData& entry : entries) {
    // Links are skipped without a refusal line.
    if (entry.Kind == rkLink || !TakeEntry(plan, entry, codec)) continue;
    TRemoteAction a;
    a.Kind = TRemoteActionKind::Delete;
    if (entry.Kind == rkDirectory) {
      a.Params.RemoteDir = ChildPath(dir, entry.Name());
      a.Params.ActionText = "DeleDir";
      dirNames.push_back(codec.ToDisplay(entry.Name()));
      plan.Actions.push_back(std::move(a));
    } else {
      a.Params.RemoteDir = dir;
      a.Params.RemoteName = std::string(entry.Name());
      a.Params.RemoteSize = std::string(entry.Size());
      a.Params.ActionText = "DeleFile";
      fileNames.push_back(codec.ToDisplay(entry.Name()));
      files.push_back(std::move(a));
    }
  }
  // All directory actions come before the file actions. Each directory's action carries its full
  // path; each file's carries its directory, name and size.
  std::move(files.begin(), files.end(), std::back_inserter(plan.Actions));
  // Nothing to delete: no question and no refresh.
  if (plan.Actions.empty()) return plan;
  plan.Question = DeleteQuestion(dirNames, fileNames);
  plan.Refresh.push_back({kRefreshAndShow, dir});
  return plan;
}

TRemoteOpPlan PlanDeleteDirectory(const std::string& dirPath, const TNameCodec& codec) {
  TRemoteOpPlan plan;
  const std::string dir = NormalizeRemotePath(dirPath);
  // The root is never deleted; the plan stays empty, with no refusal line.
  if (dir == "/") return plan;
  TRemoteAction a;
  a.Kind = TRemoteActionKind::Delete;
  a.Params.RemoteDir = dir;
  a.Params.ActionText = "DeleDir";
  plan.Actions.push_back(std::move(a));
  plan.Question = "ディレクトリ " + codec.ToDisplay(RemoteNamePart(dir)) + " を削除します";
  plan.Refresh.push_back({kRefreshAndShow, RemoteDirPart(dir)});
  return plan;
}

// ---- rename, move, extensions ----

TNameCheckResult CheckRenameAmong(std::string_view oldName, const std::string& typed,
                                  const TremoteFileList& siblings,
                                  const std::vector<std::string>& taken, const TNameCodec& codec,
                                  bool ignoreCase) {
  TNameCheckResult r;
  // The name as shown, unedited (names with unreadable bytes show them escaped).
  if (typed == codec.ToDisplay(oldName)) {
    r.Check = TNameCheck::Unchanged;
    return r;
  }
  r = CheckTyped(typed, codec, kRenameRefused);
  if (r.Check != TNameCheck::Ok) return r;
  // The typed text may convert back to the very bytes the entry already has.
  if (r.ServerName == oldName) {
    r.Check = TNameCheck::Unchanged;
    return r;
  }
  // Another entry of that name (the entry itself may change only its letter case).
  const auto other = [&](std::string_view name) {
    return name != oldName && SameName(name, r.ServerName, ignoreCase, codec);
  };
  const bool exists =
      std::any_of(siblings.begin(), siblings.end(),
                  [&](const TremoteFileData& e) { return other(e.Name()); }) ||
      std::any_of(taken.begin(), taken.end(), [&](const std::string& n) { return other(n); });
  if (exists) {
    r.Check = TNameCheck::Exists;
    r.Message = std::string(kRenameRefused) + "同じ名前があります： " + DisplayText(typed);
  }
  return r;
}

TNameCheckResult CheckNewName(std::string_view oldName, const std::string& typed,
                              const TremoteFileList& siblings, const TNameCodec& codec,
                              bool ignoreCase) {
  return CheckRenameAmong(oldName, typed, siblings, {}, codec, ignoreCase);
}

TNameCheckResult CheckDirectoryName(const std::string& typed, const TNameCodec& codec) {
  return CheckTyped(typed, codec, kMkdRefused);
}

void AddRename(TRemoteOpPlan& plan, const std::string& dir, const TremoteFileData& entry,
               const std::string& serverName) {
  TRemoteAction a;
  a.Kind = TRemoteActionKind::Rename;
  a.Params.RemoteDir = dir;
  a.Params.ActionText = entry.Kind == rkDirectory ? "Ren Dir " : "Ren ";
  a.Params.RemoteName = std::string(entry.Name());
  // The new name travels in LocalName; RemoteName keeps the old one.
  a.Params.LocalName = serverName;
  plan.Actions.push_back(std::move(a));
}

TRemoteOpPlan PlanRename(const std::string& dir, const TremoteFileData& entry,
                         const std::string& typed, const TremoteFileList& siblings,
                         const TNameCodec& codec, bool ignoreCase) {
  // A one-entry batch whose name function returns the typed text.
  TremoteFileList one{entry};
  return PlanRenames(dir, one, siblings, codec, ignoreCase,
                     [&typed](const std::string&) { return typed; });
}

TRemoteOpPlan PlanMove(const std::string& sourceDir, const TremoteFileList& entries,
                       const std::string& targetDir, const TNameCodec& codec) {
  TRemoteOpPlan plan;
  const std::string target = NormalizeRemotePath(targetDir);
  const std::string source = NormalizeRemotePath(sourceDir);
  for (const TremoteFileData& entry : entries) {
    if (!TakeEntry(plan, entry, codec)) continue;
    const std::string from = ChildPath(source, entry.Name());
    const std::string to = ChildPath(target, entry.Name());
    // An entry already in the target is left out, and so is a directory moved into itself or below
    // itself.
    if (to == from) continue;
    if (entry.Kind == rkDirectory && IsInside(target, from)) continue;
    TRemoteAction a;
    a.Kind = TRemoteActionKind::Rename;
    a.Params.RemoteDir = source;
    a.Params.ActionText = entry.Kind == rkDirectory ? "Ren Dir " : "Ren ";
    a.Params.RemoteName = std::string(entry.Name());
    // LocalName holds the full target path, not only the name.
    a.Params.LocalName = to;
    plan.Actions.push_back(std::move(a));
  }
  if (plan.Actions.empty()) return plan;
  // Counts only the actions kept, so refused and skipped entries are not included.
  plan.Question = std::to_string(plan.Actions.size()) + "個のファイルを " +
                  codec.ToDisplay(target) + " へ移動します";
  plan.Refresh.push_back({TListPurpose{.Refresh = true}, target});
  // The source shows its entries gone as well.
  plan.Refresh.push_back({TListPurpose{.Refresh = true, .SelectIfSelected = true}, source});
  return plan;
}

TRemoteOpPlan PlanMoveNode(const std::string& nodePath, const std::string& targetDir,
                           const TNameCodec& codec) {
  const std::string path = NormalizeRemotePath(nodePath);
  const std::string target = NormalizeRemotePath(targetDir);
  // Nothing to move for the root, for a node already in the target, or for a target inside the
  // node.
  if (path == "/" || target == RemoteDirPart(path) || IsInside(target, path)) return {};
  TremoteFileData entry(TremoteFileTexts{.Name = RemoteNamePart(path)}, rkDirectory);
  return PlanMove(RemoteDirPart(path), TremoteFileList{entry}, target, codec);
}

// ---- make directory, permissions, raw command ----

TRemoteOpPlan PlanMakeDirectory(const std::string& dir, const std::string& typed,
                                const TNameCodec& codec) {
  TRemoteOpPlan plan;
  const TNameCheckResult r = CheckDirectoryName(typed, codec);
  if (r.Check != TNameCheck::Ok) {
    plan.Refusals.push_back(r.Message);
    return plan;
  }
  TRemoteAction a;
  a.Kind = TRemoteActionKind::MakeDir;
  a.Params.RemoteDir = dir;
  a.Params.RemoteName = r.ServerName;
  a.Params.ActionText = "Mkd";
  plan.Actions.push_back(std::move(a));
  plan.Refresh.push_back({kRefreshAndShow, dir});
  return plan;
}

// attr starts with the type letter, so box i reads character i+1, as in "drwxr-xr-x". Any
// character but '-' adds kModeWeights[i]; positions past the string's end add nothing.
int ModeOfAttr(std::string_view attr) {
  int mode = 0;
  for (std::size_t i = 0; i < kModeWeights.size(); ++i) {
    const std::size_t at = i + 1;
    if (at < attr.size() && attr[at] != '-') mode += kModeWeights[i];
  }
  return mode;
}

int ModeOfBoxes(const TModeBoxes& boxes) {
  int mode = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i]) mode += kModeWeights[i];
  return mode;
}

TModeBoxes BoxesOfMode(int mode) {
  TModeBoxes boxes{};
  for (std::size_t i = 0; i < kModeWeights.size(); ++i) {
    // Greedy: a box is set when what remains of mode is at least its weight, and that weight is
    // then taken off.
    if (mode >= kModeWeights[i]) {
      boxes[i] = true;
      mode -= kModeWeights[i];
    }
  }
  return boxes;
}

std::string ModeDigits(int mode) {
  // Clamped to 0..999 and padded to three digits: 5 gives "005", 644 gives "644", 1000 gives "999"
  // and -3 gives "000".
  std::string digits = std::to_string(std::clamp(mode, 0, 999));
  return std::string(3 - std::min<std::size_t>(3, digits.size()), '0') + digits;
}

std::string ModeText(const TModeBoxes& boxes) {
  static constexpr char kLetters[] = "rwxrwxrwx";
  std::string text;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    text += boxes[i] ? kLetters[i] : '-';
  return text;
}

TRemoteOpPlan PlanChangeMode(const std::string& dir, const TremoteFileList& entries, int mode,
                             const std::string& attribCmd, const TNameCodec& codec) {
  TRemoteOpPlan plan;
  // Without an attribute command, "SITE CHMOD" is used: mode 755 and entry "a.txt" give "SITE
  // CHMOD 755 a.txt", with the mode written in decimal as given.
  const std::string prefix = (attribCmd.empty() ? std::string("SITE CHMOD") : attribCmd) + " " +
                             std::to_string(mode) + " ";
  for (const TremoteFileData& entry : entries) {
    if (!TakeEntry(plan, entry, codec)) continue;
    TRemoteAction a;
    a.Kind = TRemoteActionKind::QuoteInDir;
    a.Params.RemoteDir = dir;
    a.Params.RemoteName = std::string(entry.Name());
    a.Params.ActionText = entry.Kind == rkDirectory ? "Quote Dir " : "Quote ";
    a.Params.LocalName = prefix + std::string(entry.Name());
    plan.Actions.push_back(std::move(a));
  }
  if (!plan.Actions.empty()) plan.Refresh.push_back({kRefreshAndShow, dir});
  return plan;
}

TRemoteOpPlan PlanQuote(const std::string& typed, const TNameCodec& codec) {
  TRemoteOpPlan plan;
  if (typed.empty()) return plan;
  // A line break would end the command early and start another, so the text is refused.
  if (typed.find('\r') != std::string::npos || typed.find('\n') != std::string::npos) {
    plan.Refusals.push_back("コマンドに改行は含められません");
    return plan;
  }
  std::string bad;
  std::string command = typed;
  // Only text with a byte from 0x80 up is converted to the server's code; plain ASCII goes out as
  // typed.
  if (std::any_of(typed.begin(), typed.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    auto server = codec.ToServer(typed, &bad);
    if (!server) {
      plan.Refusals.push_back(UnmappableNameText(typed, bad));
      return plan;
    }
    command = std::move(*server);
  }
  TRemoteAction a;
  a.Kind = TRemoteActionKind::Quote;
  a.Params.ActionText = "Quote ";
  a.Params.LocalName = std::move(command);
  plan.Actions.push_back(std::move(a));
  return plan;
}

void RememberCommand(std::vector<std::string>& history, const std::string& command) {
  // The command moves to the front with any earlier copy removed, and the oldest entries fall off
  // past kCommandHistoryLimit.
  history.erase(std::remove(history.begin(), history.end(), command), history.end());
  history.insert(history.begin(), command);
  if (history.size() > kCommandHistoryLimit) history.resize(kCommandHistoryLimit);
}

// ---- space used, local times ----

std::string ShortSize(std::int64_t bytes) {
  // Whole kilobytes, or megabytes from 1024 KB, truncated: 2000000 bytes are 1953 KB and then
  // "1MB". Under 1024 bytes, a nonzero size shows "1KB" and zero shows "0KB".
  std::int64_t count = bytes / 1024;
  const char* unit = "KB";
  if (count >= 1024) {
    count /= 1024;
    unit = "MB";
  }
  if (count == 0 && bytes > 0) count = 1;
  return std::to_string(count) + unit;
}

namespace {

// The size of a listed file; entries without a size field count nothing.
std::int64_t SizeOf(const TremoteFileData& entry) {
  const std::string_view size = entry.Size();
  // At most 18 digits, so n * 10 + 9 stays inside int64; any non-digit also counts as 0.
  if (size.empty() || size == UnknownSize || size.size() > 18) return 0;
  std::int64_t n = 0;
  for (char c : size) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::vector<std::string> SpaceUsageLines(const TRemoteNode& start, const TNameCodec& codec) {
  std::vector<std::string> lines;
  std::int64_t total = 0;
  // Folders whose listing the tree does not hold: their bytes are unknown, and the total says so.
  std::size_t unlisted = 0;
  // Breadth first from start: one line per listed folder with the bytes of its direct files, and
  // the folders below come later.
  std::deque<const TRemoteNode*> todo{&start};
  while (!todo.empty()) {
    const TRemoteNode& node = *todo.front();
    todo.pop_front();
    if (node.Listed) {
      std::int64_t bytes = 0;
      for (const TremoteFileData& entry : node.Entries) {
        if (entry.Kind == rkFile) bytes += SizeOf(entry);
        // A sub-directory in the listing with no child node in the tree has no bytes counted, so
        // it adds to unlisted. A node that exists but is not listed adds to unlisted when it is
        // visited.
        if (entry.Kind == rkDirectory && IsPlainEntryName(entry.Name()) &&
            std::none_of(node.Children.begin(), node.Children.end(),
                         [&](const auto& child) { return child->RawName == entry.Name(); }))
          ++unlisted;
      }
      // A blank line opens the report before the first folder line.
      if (lines.empty()) lines.emplace_back(" ");
      lines.push_back(codec.ToDisplay(TRemoteTree::NodePath(node)) + "   " + std::to_string(bytes) +
                      " (" + ShortSize(bytes) + ")");
      total += bytes;
    } else {
      ++unlisted;
    }
    for (const auto& child : node.Children)
      todo.push_back(child.get());
  }
  if (lines.empty() && unlisted == 0) return lines;
  if (lines.empty()) lines.emplace_back(" ");
  // The total adds only the listed folders' bytes; the last line tells how many folders were left
  // out.
  lines.push_back("合計：" + std::to_string(total) + " (" + ShortSize(total) + ")");
  if (unlisted > 0)
    lines.push_back("一覧を取得していないフォルダー" + std::to_string(unlisted) +
                    "個は含みません（キャッシュ取得で一覧を取得できます）");
  return lines;
}

std::vector<TLocalTimeMatch> MatchLocalTimes(const TremoteFileList& entries,
                                             const std::string& localDir, const TNameCodec& codec,
                                             int timeDiffMinutes) {
  std::vector<TLocalTimeMatch> out;
  const TLocalDirListing local = ListDirectory(localDir);
  for (const TremoteFileData& entry : entries) {
    // Only files with a date are matched, and a date that ShiftDate cannot shift by the time
    // difference skips the entry too.
    if (entry.Kind != rkFile || entry.Date().empty()) continue;
    const std::string name = codec.ToLocal(entry.Name());
    TLocalTimeMatch m;
    if (!ShiftDate(entry.Date(), timeDiffMinutes, true, 0, m.When)) continue;
    // Local directories are ignored and names compare with ASCII case ignored; the first match
    // wins.
    const auto found = std::find_if(local.entries.begin(), local.entries.end(), [&](const auto& e) {
      return !e.isDirectory && LowerAscii(e.name) == LowerAscii(name);
    });
    // An entry with no local file still gets a line, with LocalPath left empty.
    if (found == local.entries.end()) {
      m.Line = DisplayText(name) + "： 対応ファイルなし";
    } else {
      m.LocalPath = localDir == "/" ? "/" + found->name : localDir + "/" + found->name;
      m.Line = DisplayText(name) + "： " + FormatDateTime("yyyy/m/d hh:nn", m.When);
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace kaminex
