// The remote pane's operations on the server's files: delete, rename, move, make directory,
// permissions, raw commands, re-read, space used and local times. They go straight into the
// main session's own list (no reservation) and are followed by the listing that shows them.
#include "config/TLogPane.h"
#include "platform/FileSystem.h"
#include "session/TActFTP.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "transfer/TMainController.h"
#include "transfer/TRemotePane.h"

namespace kaminex {
namespace {

bool HasWord(const std::string& words, const char* word) {
  return words.find(word) != std::string::npos;
}

}  // namespace

bool TRemotePane::MainAvailable() const {
  return !c_.MainHost.Host.empty() && c_.Online() &&
         c_.Session(TSessionRole::Main).SessionState() != ssBusy;
}

TRemoteCommandStates TRemotePane::CommandStates(int listSelected) const {
  TRemoteCommandContext context;
  context.Available = MainAvailable();
  const TRemoteNode* node = Selected();
  context.NodeSelected = node != nullptr;
  context.NodeIsRoot = node && !node->Parent;
  context.ListSelected = node ? listSelected : 0;
  return RemoteCommandStates(context);
}

TremoteFileList TRemotePane::EntriesOf(const std::vector<std::size_t>& rows) const {
  TremoteFileList entries;
  for (std::size_t row : rows)
    if (row < List.Count()) entries.push_back(List.Entry(row));
  return entries;
}

TRemoteOpPlan TRemotePane::Stamped(TRemoteOpPlan plan) const {
  plan.Generation = generation_;
  return plan;
}

TRemoteOpPlan TRemotePane::PlanDelete(const std::vector<std::size_t>& rows) const {
  const TRemoteNode* node = Selected();
  if (!node) return {};
  if (rows.empty()) return Stamped(PlanDeleteDirectory(selectedPath_, Tree.NameCodec()));
  return Stamped(PlanDeleteEntries(selectedPath_, EntriesOf(rows), Tree.NameCodec()));
}

TRemoteOpPlan TRemotePane::PlanRenameRow(std::size_t row, const std::string& typed) const {
  const TRemoteNode* node = Selected();
  if (!node || row >= List.Count()) return {};
  return Stamped(PlanRename(selectedPath_, List.Entry(row), typed, node->Entries, Tree.NameCodec(),
                            c_.MainHost.IgnoreCase));
}

// What a directory's new name must not clash with: the parent's entries, or, when the parent
// was never listed, its child nodes.
const TremoteFileList* TRemotePane::SiblingsOf(const TRemoteNode& node) const {
  return node.Parent && node.Parent->Listed ? &node.Parent->Entries : nullptr;
}

TRemoteOpPlan TRemotePane::PlanRenameNode(const TRemoteNode& node, const std::string& typed) const {
  if (!node.Parent) return {};
  TremoteFileList siblings;
  if (const TremoteFileList* listed = SiblingsOf(node)) siblings = *listed;
  for (const auto& child : node.Parent->Children)
    siblings.emplace_back(TremoteFileTexts{.Name = child->RawName}, rkDirectory);
  const TremoteFileData entry(TremoteFileTexts{.Name = node.RawName}, rkDirectory);
  return Stamped(PlanRename(TRemoteTree::NodePath(*node.Parent), entry, typed, siblings,
                            Tree.NameCodec(), c_.MainHost.IgnoreCase));
}

TRemoteOpPlan TRemotePane::PlanMoveRows(const std::vector<std::size_t>& rows,
                                        const std::string& targetDir) const {
  if (!Selected()) return {};
  return Stamped(PlanMove(selectedPath_, EntriesOf(rows), targetDir, Tree.NameCodec()));
}

TRemoteOpPlan TRemotePane::PlanMoveNode(const TRemoteNode& node,
                                        const std::string& targetDir) const {
  return Stamped(kaminex::PlanMoveNode(TRemoteTree::NodePath(node), targetDir, Tree.NameCodec()));
}

TRemoteOpPlan TRemotePane::PlanChangeExtension(const std::vector<std::size_t>& rows,
                                               const std::string& ext) const {
  const TRemoteNode* node = Selected();
  if (!node) return {};
  return Stamped(PlanRenames(
      selectedPath_, EntriesOf(rows), node->Entries, Tree.NameCodec(), c_.MainHost.IgnoreCase,
      [&ext](const std::string& name) { return ChangeExtension(name, ext); }));
}

TRemoteOpPlan TRemotePane::PlanNameCase(const std::vector<std::size_t>& rows, bool upper) const {
  const TRemoteNode* node = Selected();
  if (!node) return {};
  return Stamped(PlanRenames(
      selectedPath_, EntriesOf(rows), node->Entries, Tree.NameCodec(), c_.MainHost.IgnoreCase,
      [upper](const std::string& name) { return upper ? UpperAscii(name) : LowerAscii(name); }));
}

TRemoteOpPlan TRemotePane::PlanMakeDirectory(const std::string& typed) const {
  if (!Selected()) return {};
  return Stamped(kaminex::PlanMakeDirectory(selectedPath_, typed, Tree.NameCodec()));
}

int TRemotePane::ModeOfRow(std::size_t row) const {
  return row < List.Count() ? ModeOfAttr(List.Entry(row).Attr()) : 0;
}

TRemoteOpPlan TRemotePane::PlanChangeMode(const std::vector<std::size_t>& rows, int mode) const {
  if (!Selected()) return {};
  return Stamped(kaminex::PlanChangeMode(selectedPath_, EntriesOf(rows), mode,
                                         c_.MainHost.AttribCmd, Tree.NameCodec()));
}

TRemoteOpPlan TRemotePane::PlanQuote(const std::string& typed) const {
  return Stamped(kaminex::PlanQuote(typed, Tree.NameCodec()));
}

void TRemotePane::LogRefusals(TRemoteOpPlan& plan) {
  for (const std::string& line : plan.Refusals)
    c_.Logs.MainMessage(line, clLogRed);
  plan.Refusals.clear();
}

void TRemotePane::Run(TRemoteOpPlan plan) {
  LogRefusals(plan);
  // Answered after the connection changed: the plan's paths belong to another server.
  if (plan.Empty() || plan.Generation != generation_ || c_.MainHost.Host.empty()) return;
  TActFTP& s = c_.Session(TSessionRole::Main);
  s.MarkStaging();
  for (const TRemoteAction& a : plan.Actions) {
    switch (a.Kind) {
      case TRemoteActionKind::Delete:
        s.BuildDelete(a.Params);
        break;
      case TRemoteActionKind::Rename:
        s.BuildRename(a.Params);
        break;
      case TRemoteActionKind::MakeDir:
        s.BuildMkd(a.Params);
        break;
      case TRemoteActionKind::QuoteInDir:
        s.BuildQuote(a.Params, true);
        break;
      case TRemoteActionKind::Quote:
        s.BuildQuote(a.Params, false);
        break;
    }
  }
  s.RestoreStaging();
  s.CommitStaged();
  s.RunNext();
  for (const TRemoteRefresh& r : plan.Refresh)
    RequestRemoteDir(r.Words, r.Dir, false, true);
}

void TRemotePane::ReOpen() {
  if (const TRemoteNode* node = Selected())
    RequestRemoteDir("ReOpen", TRemoteTree::NodePath(*node), false, true);
}

void TRemotePane::SpaceUsage() {
  const TRemoteNode* node = Selected();
  if (!node) return;
  for (const std::string& line : SpaceUsageLines(*node, Tree.NameCodec()))
    c_.Logs.MainMessage(line);
}

bool TRemotePane::MatchLocalTimes(const std::vector<std::size_t>& rows,
                                  const std::string& localDir) {
  if (rows.empty()) return false;
  const std::vector<TLocalTimeMatch> matches =
      kaminex::MatchLocalTimes(EntriesOf(rows), localDir, Tree.NameCodec(), c_.MainHost.TimeDiff);
  if (!matches.empty()) c_.Logs.MainMessage(" ");
  for (const TLocalTimeMatch& m : matches) {
    if (!m.LocalPath.empty() && !SetFileModTime(m.LocalPath, m.When)) {
      c_.Logs.MainMessage("更新日時を設定できません： " + DisplayText(m.LocalPath), clLogRed);
      continue;
    }
    c_.Logs.MainMessage(m.Line);
  }
  return true;
}

void TRemotePane::RenameDone(const TSessionEvent& e) {
  if (e.Error != 0 || !HasWord(e.ActionText, "Dir")) return;
  TRemoteNode* parent = Tree.FindNodeByPath(e.RemoteDir);
  TRemoteNode* node = parent ? Tree.FindChild(*parent, e.RemoteName) : nullptr;
  if (!node) return;
  const std::string oldPath = TRemoteTree::NodePath(*node);
  const bool selectedInside =
      selectedPath_ == oldPath || selectedPath_.rfind(oldPath + "/", 0) == 0;
  if (e.LocalName.find('/') != std::string::npos) {
    // Moved away: the target's listing shows it where it went.
    Tree.DeleteNode(*node);
    if (!Selected()) ClearList();
    return;
  }
  Tree.RenameNode(*node, e.LocalName);
  if (selectedInside)
    selectedPath_ = TRemoteTree::NodePath(*node) + selectedPath_.substr(oldPath.size());
}

}  // namespace kaminex
