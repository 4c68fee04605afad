#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/TremoteFileData.h"
#include "platform/DateTime.h"
#include "session/TActParams.h"
#include "textconv/TNameCodec.h"
#include "transfer/TListPurpose.h"

namespace kaminex {

struct TRemoteNode;

// ---- when the remote commands are enabled ----

// What the enabling rules read: the main session and the pane's selection.
struct TRemoteCommandContext {
  bool Available = false;     // main session: host assigned, online, not busy
  bool NodeSelected = false;  // a remote tree node is selected
  bool NodeIsRoot = false;
  int ListSelected = 0;  // remote list items selected
  // The list's own delete and rename act on its selection only, never on the folder shown.
  bool ListCommands = false;
};

struct TRemoteCommandStates {
  bool Delete = false;      // 削除
  bool Rename = false;      // 名前の変更
  bool Attrib = false;      // 属性の変更, 拡張子変更 and the name-case commands
  bool ReOpen = false;      // キャッシュ取得
  bool MakeDir = false;     // ディレクトリ作成
  bool SpaceUsage = false;  // 使用容量
  bool Quote = false;       // 任意コマンド
  bool MatchTimes = false;  // 更新日時一致
};

TRemoteCommandStates RemoteCommandStates(const TRemoteCommandContext& c);

// ---- plans: what goes into the main session, and the listings that show the result ----

enum class TRemoteActionKind : std::uint8_t { Delete, Rename, MakeDir, QuoteInDir, Quote };

struct TRemoteAction {
  TRemoteActionKind Kind = TRemoteActionKind::Quote;
  TActParams Params;
};

struct TRemoteRefresh {
  TListPurpose Purpose;
  std::string Dir;
};

// One command's work: asked first when Question is not empty; Refusals are log lines (red)
// for entries or names that cannot be used, given whether or not anything else happens.
struct TRemoteOpPlan {
  std::string Question;
  std::vector<TRemoteAction> Actions;
  std::vector<TRemoteRefresh> Refresh;
  std::vector<std::string> Refusals;
  int Generation = 0;  // the tree it was made for

  bool Empty() const { return Actions.empty(); }
};

// A listed name that names an entry of its directory and nothing else (no "/", not "." or
// "..", no control characters that would end the command line early).
bool IsPlainEntryName(std::string_view serverName);

// ---- delete ----

// "ディレクトリ a と2個のファイルを削除します" and its variants.
std::string DeleteQuestion(const std::vector<std::string>& dirNames,
                           const std::vector<std::string>& fileNames);
// The selected entries of dir: directories as tree deletions, files one by one (links are not
// taken); then dir is listed again.
TRemoteOpPlan PlanDeleteEntries(const std::string& dir, const TremoteFileList& entries,
                                const TNameCodec& codec);
// The directory itself (no list item selected); then its parent is listed again.
TRemoteOpPlan PlanDeleteDirectory(const std::string& dirPath, const TNameCodec& codec);

// ---- rename, move, extensions, name case ----

enum class TNameCheck : std::uint8_t { Ok, Unchanged, Empty, Unsafe, DotName, Exists, Unmappable };

struct TNameCheckResult {
  TNameCheck Check = TNameCheck::Ok;
  std::string ServerName;  // Ok: the new name in the server's code
  std::string Message;     // the refusal, for the log
};

// A new name typed (local text) for the entry oldName among siblings. A name that another
// sibling has already (without regard to case when ignoreCase) is refused, and so is one the
// server's code cannot carry.
TNameCheckResult CheckNewName(std::string_view oldName, const std::string& typed,
                              const TremoteFileList& siblings, const TNameCodec& codec,
                              bool ignoreCase);
// A new name for a directory to be made in a directory of siblings.
TNameCheckResult CheckDirectoryName(const std::string& typed, const TNameCodec& codec);

// One rename in dir (a directory's carries "Dir " so the tree follows it), then dir listed.
TRemoteOpPlan PlanRename(const std::string& dir, const TremoteFileData& entry,
                         const std::string& typed, const TremoteFileList& siblings,
                         const TNameCodec& codec, bool ignoreCase);
// Renames of several entries of dir to names made by newName from each display name; each is
// checked against the siblings and the names given before it; one listing afterwards.
template <typename Fn>
TRemoteOpPlan PlanRenames(const std::string& dir, const TremoteFileList& entries,
                          const TremoteFileList& siblings, const TNameCodec& codec, bool ignoreCase,
                          Fn&& newName);

// Entries of sourceDir dropped on targetDir; entries already there, and directories dropped
// into themselves, are left out.
TRemoteOpPlan PlanMove(const std::string& sourceDir, const TremoteFileList& entries,
                       const std::string& targetDir, const TNameCodec& codec);
// A dragged tree node dropped on targetDir: nothing when the target is its parent or inside it.
TRemoteOpPlan PlanMoveNode(const std::string& nodePath, const std::string& targetDir,
                           const TNameCodec& codec);

// ---- make directory, permissions, raw command ----

TRemoteOpPlan PlanMakeDirectory(const std::string& dir, const std::string& typed,
                                const TNameCodec& codec);

// The nine permission boxes, owner read first; their weights 400, 200, 100, 40, ... 1.
using TModeBoxes = std::array<bool, 9>;
inline constexpr std::array<int, 9> kModeWeights = {400, 200, 100, 40, 20, 10, 4, 2, 1};
// Characters 2 to 10 of a listed Attr text: every one other than "-" adds its weight.
int ModeOfAttr(std::string_view attr);
int ModeOfBoxes(const TModeBoxes& boxes);
// Each weight is taken while the rest of the number is at least that weight.
TModeBoxes BoxesOfMode(int mode);
std::string ModeDigits(int mode);               // three digits with leading zeros: "044"
std::string ModeText(const TModeBoxes& boxes);  // "rw-r--r--"

// attribCmd + " " + mode + " " + name for every entry, in dir; then dir listed again.
TRemoteOpPlan PlanChangeMode(const std::string& dir, const TremoteFileList& entries, int mode,
                             const std::string& attribCmd, const TNameCodec& codec);
// A typed command line, sent as it is (in the server's code) without a change of directory.
TRemoteOpPlan PlanQuote(const std::string& typed, const TNameCodec& codec);

// The raw commands of this run, newest first, each once, at most kCommandHistoryLimit.
inline constexpr std::size_t kCommandHistoryLimit = 20;
void RememberCommand(std::vector<std::string>& history, const std::string& command);

// ---- space used, local times ----

// "1KB", "3MB": bytes / 1024 as KB, once more as MB from 1024 KB; a positive count under 1 KB
// shows 1.
std::string ShortSize(std::int64_t bytes);
// The log lines of 使用容量 from node down (breadth first; only listed nodes count).
std::vector<std::string> SpaceUsageLines(const TRemoteNode& node, const TNameCodec& codec);

struct TLocalTimeMatch {
  std::string LocalPath;  // "" when no local file has the name
  TDateTime When = 0;
  std::string Line;  // the log line
};
// For each selected file with a date: the local file in localDir of the same name (without
// regard to ASCII case) and the remote date less the time difference (minutes).
std::vector<TLocalTimeMatch> MatchLocalTimes(const TremoteFileList& entries,
                                             const std::string& localDir, const TNameCodec& codec,
                                             int timeDiffMinutes);

// ---- template definition ----

TNameCheckResult CheckRenameAmong(std::string_view oldName, const std::string& typed,
                                  const TremoteFileList& siblings,
                                  const std::vector<std::string>& taken, const TNameCodec& codec,
                                  bool ignoreCase);
void AddRename(TRemoteOpPlan& plan, const std::string& dir, const TremoteFileData& entry,
               const std::string& serverName);

template <typename Fn>
TRemoteOpPlan PlanRenames(const std::string& dir, const TremoteFileList& entries,
                          const TremoteFileList& siblings, const TNameCodec& codec, bool ignoreCase,
                          Fn&& newName) {
  TRemoteOpPlan plan;
  std::vector<std::string> taken;
  for (const TremoteFileData& entry : entries) {
    const std::string typed = newName(codec.ToLocal(entry.Name()));
    const TNameCheckResult r =
        CheckRenameAmong(entry.Name(), typed, siblings, taken, codec, ignoreCase);
    if (r.Check == TNameCheck::Unchanged) continue;
    if (r.Check != TNameCheck::Ok) {
      plan.Refusals.push_back(r.Message);
      continue;
    }
    taken.push_back(r.ServerName);
    AddRename(plan, dir, entry, r.ServerName);
  }
  if (!plan.Actions.empty()) plan.Refresh.push_back({kRefreshAndShow, dir});
  return plan;
}

}  // namespace kaminex
