// The remote pane's operations on the server's files: delete, rename, move, make directory,
// permissions, raw commands, re-read, space used and local times. They go straight into the
// main session's own list (no reservation) and are followed by the listing that shows them.
#include "config/TLogPane.h"
#include "platform/FileSystem.h"
#include "session/TActFTP.h"
#include "textconv/FileNameParts.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "transfer/TRemotePane.h"

namespace kaminex {
namespace {

// Matches the word anywhere in the text, not only as a whole word. RenameDone uses it to tell a
// directory rename from a file rename by the event's action text.
bool HasWord(const std::string& words, const char* word) {
  return words.find(word) != std::string::npos;
}

}  // namespace

// All three must hold: a host is set for the main session, the session hub is online, and the main
// session is not busy. Failing any one makes the commands unavailable.
bool TRemotePane::MainAvailable() const {
  return !MainHost().Host.empty() && ctx_.Sessions.Online() &&
         ctx_.Sessions.Session(TSessionRole::Main).SessionState() != ssBusy;
}

TRemoteCommandStates TRemotePane::CommandStates(int listSelected, bool listCommands) const {
  TRemoteCommandContext context;
  context.ListCommands = listCommands;
  context.Available = MainAvailable();
  const TRemoteNode* node = Selected();
  context.NodeSelected = node != nullptr;
  context.NodeIsRoot = node && !node->Parent;
  // Without a selected directory the list counts as having nothing selected, so list commands stay
  // off even if the view still reports selected rows.
  context.ListSelected = node ? listSelected : 0;
  return RemoteCommandStates(context);
}

// Generation is stamped even when nothing is selected. Dir stays "" then, and every Plan method
// turns an empty Dir into an empty plan.
TRemoteSelection TRemotePane::Selection(const std::vector<std::size_t>& rows) const {
  TRemoteSelection selection;
  selection.Generation = generation_;
  if (!Selected()) return selection;
  selection.Dir = selectedPath_;
  // Rows at or past the list's current count are skipped, since the list may have been refilled
  // after the view read its selection.
  for (std::size_t row : rows)
    if (row < List.Count()) selection.Entries.push_back(List.Entry(row));
  return selection;
}

// Run compares this number with generation_ and drops a plan made for an earlier connection's
// tree.
TRemoteOpPlan TRemotePane::Stamped(TRemoteOpPlan plan, int generation) const {
  plan.Generation = generation;
  return plan;
}

// An unknown directory gives an empty list. A node that was never listed contributes only its
// child nodes.
TremoteFileList TRemotePane::EntriesNow(const std::string& dir) const {
  const TRemoteNode* node = Tree.FindNodeByPath(dir);
  TremoteFileList entries;
  if (!node) return entries;
  if (node->Listed) entries = node->Entries;
  // Directories known only as nodes count too.
  for (const auto& child : node->Children)
    entries.emplace_back(TremoteFileTexts{.Name = child->RawName}, rkDirectory);
  return entries;
}

TRemoteOpPlan TRemotePane::PlanDelete(const TRemoteSelection& sel) const {
  if (sel.Dir.empty()) return {};
  // A selection without entries deletes the selected directory itself.
  if (sel.Entries.empty())
    return Stamped(PlanDeleteDirectory(sel.Dir, Tree.NameCodec()), sel.Generation);
  return Stamped(PlanDeleteEntries(sel.Dir, sel.Entries, Tree.NameCodec()), sel.Generation);
}

TRemoteOpPlan TRemotePane::PlanRename(const TRemoteSelection& sel, const std::string& typed) const {
  if (sel.Dir.empty() || sel.Entries.empty()) return {};
  // Only the first entry is renamed. EntriesNow supplies the names already present so a clash can
  // be refused, compared case-insensitively when the host sets IgnoreCase.
  return Stamped(kaminex::PlanRename(sel.Dir, sel.Entries.front(), typed, EntriesNow(sel.Dir),
                                     Tree.NameCodec(), MainHost().IgnoreCase),
                 sel.Generation);
}

TRemoteOpPlan TRemotePane::PlanRenameNode(const TRemoteNode& node, const std::string& typed) const {
  // The root has no parent directory to rename in, so it yields an empty plan.
  if (!node.Parent) return {};
  const std::string parent = TRemoteTree::NodePath(*node.Parent);
  const TremoteFileData entry(TremoteFileTexts{.Name = node.RawName}, rkDirectory);
  // The node is treated as a directory entry of its parent. It is stamped with the current
  // generation_ because the node belongs to the tree shown now.
  return Stamped(kaminex::PlanRename(parent, entry, typed, EntriesNow(parent), Tree.NameCodec(),
                                     MainHost().IgnoreCase),
                 generation_);
}

TRemoteOpPlan TRemotePane::PlanMove(const TRemoteSelection& sel,
                                    const std::string& targetDir) const {
  if (sel.Dir.empty()) return {};
  return Stamped(kaminex::PlanMove(sel.Dir, sel.Entries, targetDir, Tree.NameCodec()),
                 sel.Generation);
}

TRemoteOpPlan TRemotePane::PlanMoveNode(const TRemoteNode& node,
                                        const std::string& targetDir) const {
  // The whole node path moves. No selection copy is involved, so the current generation is used.
  return Stamped(kaminex::PlanMoveNode(TRemoteTree::NodePath(node), targetDir, Tree.NameCodec()),
                 generation_);
}

TRemoteOpPlan TRemotePane::PlanChangeExtension(const TRemoteSelection& sel,
                                               const std::string& ext) const {
  if (sel.Dir.empty()) return {};
  // The new name for each selected entry comes from the lambda. Example: "a.txt" with ext "bak"
  // goes through ChangeExtension.
  return Stamped(
      PlanRenames(sel.Dir, sel.Entries, EntriesNow(sel.Dir), Tree.NameCodec(),
                  MainHost().IgnoreCase,
                  [&ext](const std::string& name) { return ChangeExtension(name, ext); }),
      sel.Generation);
}

TRemoteOpPlan TRemotePane::PlanNameCase(const TRemoteSelection& sel, bool upper) const {
  if (sel.Dir.empty()) return {};
  return Stamped(
      PlanRenames(
          sel.Dir, sel.Entries, EntriesNow(sel.Dir), Tree.NameCodec(), MainHost().IgnoreCase,
          [upper](const std::string& name) { return upper ? UpperAscii(name) : LowerAscii(name); }),
      sel.Generation);
}

TRemoteOpPlan TRemotePane::PlanMakeDirectory(const TRemoteSelection& sel,
                                             const std::string& typed) const {
  if (sel.Dir.empty()) return {};
  return Stamped(kaminex::PlanMakeDirectory(sel.Dir, typed, Tree.NameCodec()), sel.Generation);
}

int TRemotePane::ModeOf(const TRemoteSelection& sel) {
  // Without an entry the dialog opens with mode 0.
  return sel.Entries.empty() ? 0 : ModeOfAttr(sel.Entries.front().Attr());
}

TRemoteOpPlan TRemotePane::PlanChangeMode(const TRemoteSelection& sel, int mode) const {
  if (sel.Dir.empty()) return {};
  // The host's AttribCmd is the command the plan sends to change permissions.
  return Stamped(
      kaminex::PlanChangeMode(sel.Dir, sel.Entries, mode, MainHost().AttribCmd, Tree.NameCodec()),
      sel.Generation);
}

TRemoteOpPlan TRemotePane::PlanQuote(const std::string& typed) const {
  // A raw command needs no selection, so it is stamped with the current generation.
  return Stamped(kaminex::PlanQuote(typed, Tree.NameCodec()), generation_);
}

void TRemotePane::LogRefusals(TRemoteOpPlan& plan) {
  for (const std::string& line : plan.Refusals)
    ctx_.Logs.MainMessage(line, clLogRed);
  // The refusals are cleared so that a later call on the same plan does not log them twice.
  plan.Refusals.clear();
}

void TRemotePane::Run(TRemoteOpPlan plan) {
  // Refusals are logged before the generation check, so they still appear when the plan itself is
  // dropped.
  LogRefusals(plan);
  // Answered after the connection changed: the plan's paths belong to another server.
  if (plan.Empty() || plan.Generation != generation_ || MainHost().Host.empty()) return;
  TActFTP& s = ctx_.Sessions.Session(TSessionRole::Main);
  const TPlanContext ctx = s.PlanContext();
  TActList records;
  bool newJob = false;  // a new job logs a disconnected session in first
  for (const TRemoteAction& a : plan.Actions) {
    // A plan made only of raw Quote actions never becomes a new job and does not reconnect.
    // Example: [Quote, Rename] sets newJob on the second action.
    newJob = newJob || a.Kind != TRemoteActionKind::Quote;
    switch (a.Kind) {
      case TRemoteActionKind::Delete:
        AppendActions(records, kaminex::PlanDelete(a.Params, ctx));
        break;
      case TRemoteActionKind::Rename:
        AppendActions(records, kaminex::PlanRename(a.Params, ctx));
        break;
      case TRemoteActionKind::MakeDir:
        AppendActions(records, kaminex::PlanMkd(a.Params, ctx));
        break;
      case TRemoteActionKind::QuoteInDir:
        AppendActions(records, kaminex::PlanQuote(a.Params, true, ctx));
        break;
      case TRemoteActionKind::Quote:
        AppendActions(records, kaminex::PlanQuote(a.Params, false, ctx));
        break;
    }
  }
  // The order matters. Connect comes first, then the records join the main session's own list, and
  // RunNext starts working through it.
  if (newJob) s.Connect();
  s.Enqueue(records);
  s.RunNext();
  // useTree is false so each listing comes from the server and not the cached tree. Busy is
  // allowed because the session has just been given the queued work.
  for (const TRemoteRefresh& r : plan.Refresh)
    RequestRemoteDir(r.Purpose, r.Dir, false, true);
}

void TRemotePane::ReOpen() {
  if (const TRemoteNode* node = Selected())
    RequestRemoteDir(TListPurpose{.ReOpen = true}, TRemoteTree::NodePath(*node), false, true);
}

void TRemotePane::SpaceUsage() {
  const TRemoteNode* node = Selected();
  if (!node) return;
  // The lines are computed from the node's cached listings, so no request is sent to the server.
  for (const std::string& line : SpaceUsageLines(*node, Tree.NameCodec()))
    ctx_.Logs.MainMessage(line);
}

bool TRemotePane::MatchLocalTimes(const TRemoteSelection& sel, const std::string& localDir) {
  if (sel.Entries.empty()) return false;
  const std::vector<TLocalTimeMatch> matches =
      kaminex::MatchLocalTimes(sel.Entries, localDir, Tree.NameCodec(), MainHost().TimeDiff);
  // A blank line separates this output in the log, and it is written only when there is something
  // to report.
  if (!matches.empty()) ctx_.Logs.MainMessage(" ");
  for (const TLocalTimeMatch& m : matches) {
    // An entry with no local path has only its line logged. A local file whose time cannot be set
    // gets a red message instead of its line.
    if (!m.LocalPath.empty() && !SetFileModTime(m.LocalPath, m.When)) {
      ctx_.Logs.MainMessage("更新日時を設定できません： " + DisplayText(m.LocalPath), clLogRed);
      continue;
    }
    ctx_.Logs.MainMessage(m.Line);
  }
  // Returns true whenever the selection had entries, even if nothing matched.
  return true;
}

void TRemotePane::RenameDone(const TSessionEvent& e) {
  // Failed renames and renames whose action text lacks "Dir" leave the tree alone.
  if (e.Error != 0 || !HasWord(e.ActionText, "Dir")) return;
  TRemoteNode* parent = Tree.FindNodeByPath(e.RemoteDir);
  // The node is found under its old name (RemoteName) in the directory the rename ran in.
  TRemoteNode* node = parent ? Tree.FindChild(*parent, e.RemoteName) : nullptr;
  if (!node) return;
  const std::string oldPath = TRemoteTree::NodePath(*node);
  const bool selectedInside =
      selectedPath_ == oldPath || selectedPath_.rfind(oldPath + "/", 0) == 0;
  // A '/' in the new name means the directory moved to another folder, not just renamed.
  if (e.LocalName.find('/') != std::string::npos) {
    // Moved away: the target's listing shows it where it went.
    Tree.DeleteNode(*node);
    // If the selection lay inside the deleted node, Selected() now finds nothing, so the list is
    // cleared.
    if (!Selected()) ClearList();
    return;
  }
  Tree.RenameNode(*node, e.LocalName);
  if (selectedInside)
    selectedPath_ = TRemoteTree::NodePath(*node) + selectedPath_.substr(oldPath.size());
}

}  // namespace kaminex
