/*
 * Keeps a tree of remote directories in step with the main session, and with a sub session that
 * shares the main's host, user and connection. It answers the sessions' listing requests from
 * stored listings and fills the list view from the selected node. Requests go out through
 * RequestRemoteDir, which keeps a purpose per request id; session events come back through the
 * subscription to HandleMain or HandleSub, where the listing is stored, the node shown or expanded
 * as the purpose asks, and the purpose and any waiting GoTo callback dropped. The shown directory
 * is held as selectedPath_ and looked up again when needed, and views hear of every change only
 * through Notify's notices.
 */
#include "transfer/TRemotePane.h"

#include <algorithm>

#include "listing/ListingCache.h"
#include "session/TActFTP.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"

namespace kaminex {
namespace {

// The session's words of an action string, read as the session reads them.
bool HasWord(const std::string& words, TActWord word) {
  // The whole action string is parsed, so a word matches as the session reads it rather than as a
  // substring.
  return TActFlags::Parse(words).Has(word);
}

// Prefix of the log line written when a listing cannot be answered from the tree, followed by the
// path in display code.
constexpr const char* kListing = "リスト取得： ";

}  // namespace

TRemotePane::TRemotePane(TRemotePaneContext context) : ctx_(std::move(context)) {
  // Subscribed before any other peer of the owner: the tree is up to date when they hear.
  sessionEvents_ = ctx_.Sessions.Subscribe([this](const TSessionEvent& e) {
    if (e.Role == TSessionRole::Main)
      HandleMain(e);
    else
      HandleSub(e);
  });
  // These sources are what the sessions ask before listing: a true answer with entries set hands
  // over the tree's stored listing.
  ctx_.Sessions.SetListingSource(
      TSessionRole::Main,
      [this](const std::string& dir, const std::string& words, const TremoteFileList*& entries) {
        return AnswerFromTree(dir, words, entries, TSessionRole::Main);
      });
  ctx_.Sessions.SetListingSource(
      TSessionRole::Sub,
      [this](const std::string& dir, const std::string& words, const TremoteFileList*& entries) {
        // The sub session is answered from this tree only while it shares the main's host, user
        // and connection; otherwise the answer is false and nothing is logged.
        return SubSharesMain() && AnswerFromTree(dir, words, entries, TSessionRole::Sub);
      });
}

TRemotePane::~TRemotePane() {
  // The sessions outlive the pane: they must not ask it any more.
  for (const TSessionRole role : TSessionHub::kRoles)
    ctx_.Sessions.SetListingSource(role, {});
}

// An empty main host never counts as shared, even when the sub's host is empty too.
bool TRemotePane::SubSharesMain() const {
  const ThostData& main = ctx_.Sessions.Host(TSessionRole::Main);
  const ThostData& sub = ctx_.Sessions.Host(TSessionRole::Sub);
  return !main.Host.empty() && sub.Host == main.Host && sub.User == main.User &&
         ctx_.Sessions.ConnectionOf(TSessionRole::Sub) ==
             ctx_.Sessions.ConnectionOf(TSessionRole::Main);
}

// With a shared host the sub session's results feed the same tree: a fetched listing is stored
// when the node exists and is unlisted or a refresh word is present; a failed change of directory
// prunes against the sub's home, and a successful one creates the path's nodes.
void TRemotePane::HandleSub(const TSessionEvent& e) {
  if (!SubSharesMain()) return;
  if (e.Kind == TSessionEventKind::ListDone) {
    TRemoteNode* node = Tree.FindNodeByPath(e.RemoteDir);
    // The abort variant is matched by substring in addition to the parsed word.
    const bool refresh = HasWord(e.ActionText, TActWord::RefreshNodeData) ||
                         e.ActionText.find("RefreshNodeDataAbort") != std::string::npos;
    if (node && !e.NotFetched && (!node->Listed || refresh)) {
      Tree.SetEntries(*node, e.Listing);
      if (node == Selected()) Fill(*node);  // the list pointed into the old entries
    }
  } else if (e.Kind == TSessionEventKind::DirChanged) {
    if (e.Error != 0)
      PruneDirectory(e.RemoteDir, ctx_.Sessions.Host(TSessionRole::Sub).HomeDir);
    else
      Tree.EnsurePathNodes(e.RemoteDir);
  }
}

void TRemotePane::HandleMain(const TSessionEvent& e) {
  switch (e.Kind) {
    case TSessionEventKind::LoggedIn:
      UseNameCode(ctx_.Sessions.Session(TSessionRole::Main).NameCode());
      break;
    case TSessionEventKind::Disconnected:
      SaveCache();
      break;
    case TSessionEventKind::ListDone:
      ListingFinished(e);
      break;
    case TSessionEventKind::DirChanged:
      DirectoryChanged(e);
      break;
    case TSessionEventKind::RenameDone:
      if (e.Error == 0) RenameDone(e);
      break;
    default:
      break;
  }
  // A request is answered once; records the session adds for it (the subdirectories of a
  // ReOpen) only carry its session words. A closed connection answers nothing more.
  if (e.Kind == TSessionEventKind::ListDone ||
      (e.Kind == TSessionEventKind::DirChanged && e.Error != 0)) {
    // Both a finished listing and a failed change of directory close the request: its purpose is
    // dropped and a GoTo waiting on it hears the outcome.
    purposes_.erase(e.Request);
    AnswerGoTo(e);
  }
  // The waiting map is moved out before the callbacks run, so a callback that starts a new GoTo
  // adds to an empty goTos_ rather than to the map being walked.
  if (e.Kind == TSessionEventKind::Disconnected) {
    purposes_.clear();
    // A folder never reached is never remembered.
    auto waiting = std::move(goTos_);
    // A moved-from container's contents are unspecified; clear makes it empty.
    goTos_.clear();
    for (auto& [request, reached] : waiting)
      reached(false);
  }
}

const ThostData& TRemotePane::MainHost() const {
  return ctx_.Sessions.Host(TSessionRole::Main);
}

// An unknown id, or one already erased, yields a default-constructed purpose.
TListPurpose TRemotePane::PurposeOf(TRequestId request) const {
  const auto it = purposes_.find(request);
  return it == purposes_.end() ? TListPurpose{} : it->second;
}

void TRemotePane::Notify(TRemotePaneNoticeKind kind, TRemoteNode* node, int row) {
  notices_.Publish(TRemotePaneNotice{kind, node, row});
}

// Resets everything bound to the previous host: codec, case rule, history, tree, list, selection
// and pending focus.
void TRemotePane::Prepare(const ThostData& host) {
  Tree.SetNameCodec(TNameCodec(NameCodeOfIndex(host.NameCode)));
  Tree.SetIgnoreCase(host.IgnoreCase);
  ctx_.History.Clear();
  enteredPath_.clear();
  ctx_.History.SetNameCode(NameCodeOfIndex(host.NameCode));
  ctx_.History.SetIgnoreCase(host.IgnoreCase);
  Tree.Reset(host.Host);
  // Plans record the generation of the tree they were made for, so a plan made before this reset
  // can be told apart.
  ++generation_;
  List.Clear();
  selectedPath_.clear();
  focusName_.clear();
  Notify(TRemotePaneNoticeKind::ListFilled);
}

TRemoteNode* TRemotePane::Selected() const {
  return selectedPath_.empty() ? nullptr : Tree.FindNodeByPath(selectedPath_);
}

// Needs a host, an online hub and, unless allowBusy, a main session that is not busy.
bool TRemotePane::CanRequest(bool allowBusy) const {
  const TActFTP& main = ctx_.Sessions.Session(TSessionRole::Main);
  return !MainHost().Host.empty() && ctx_.Sessions.Online() &&
         (allowBusy || main.SessionState() != ssBusy);
}

// Three outcomes: a listed node with useTree is shown at once; a request that cannot be made only
// clears the pending mark; otherwise a listing is queued and its purpose kept under the new id.
// Only the last returns a non-empty id, which GoTo relies on.
TRequestId TRemotePane::RequestRemoteDir(const TListPurpose& purpose, const std::string& path,
                                         bool useTree, bool allowBusy, TRemoteNode* pending) {
  TRemoteNode* node = Tree.FindNodeByPath(path);
  if (useTree && node && node->Listed) {
    Notify(TRemotePaneNoticeKind::Pending, nullptr);
    Show(*node);
    return {};
  }
  if (!CanRequest(allowBusy)) {
    Notify(TRemotePaneNoticeKind::Pending, nullptr);
    return {};
  }
  Notify(TRemotePaneNoticeKind::Pending, pending);
  TActParams p;
  p.RemoteDir = path;
  p.ActionText = purpose.SessionWords() + "NoNeedMove";
  p.Request = requests_.Next();
  // The purpose stays here until HandleMain erases it on ListDone or a failed DirChanged for this
  // id.
  purposes_[p.Request] = purpose;
  ctx_.Sessions.Session(TSessionRole::Main).QueueList(p, true);
  return p.Request;
}

// A stored listing is handed over unless the words ask for fresh data or a tree deletion; every
// other case logs the listing line and returns false.
bool TRemotePane::AnswerFromTree(const std::string& path, const std::string& actionText,
                                 const TremoteFileList*& entries, TSessionRole role) {
  // A tree deletion goes by what the server lists now, never by a stored listing.
  const TActFlags words = TActFlags::Parse(actionText);
  const bool deletion = words.Has(TActWord::DeleDir) || words.Has(TActWord::DeleRmd);
  if (!words.Has(TActWord::RefreshNodeData) && !deletion) {
    entries = ListingFromTree(Tree, path);
    if (entries) return true;
  }
  const std::string line = kListing + Tree.NameCodec().ToDisplay(NormalizeRemotePath(path));
  if (role == TSessionRole::Sub) {
    ctx_.Logs.SubMessage(line);
    return false;
  }
  // The main log skips the line when its last line is already the same, so repeated asks for one
  // directory log once.
  const auto& lines = ctx_.Logs.reLog.Lines();
  // The message rule adds a full-width blank to every line.
  if (lines.empty() || lines.back().Text != line + "　") ctx_.Logs.MainMessage(line);
  return false;
}

// Stores the listing, then applies the request's purpose; the node is found by path because it may
// have been removed since the request.
void TRemotePane::ListingFinished(const TSessionEvent& e) {
  TRemoteNode* node = Tree.FindNodeByPath(e.RemoteDir);
  if (!node) return;
  const std::string& words = e.ActionText;
  const TListPurpose purpose = PurposeOf(e.Request);
  if (!e.NotFetched && (!node->Listed || HasWord(words, TActWord::RefreshNodeData))) {
    Tree.SetEntries(*node, e.Listing);
    if (node == Selected()) Fill(*node);  // the list pointed into the old entries
  }
  // Read before DeleteChildren, so ExpandIfExpanded goes by the state the node had before its
  // children were removed.
  const bool wasExpanded = node->Expanded;
  if (purpose.DeleteChildren) Tree.DeleteChildren(*node);
  // A node still unlisted (for instance when nothing was fetched) is neither shown nor expanded.
  if (!node->Listed) return;
  if (HasWord(words, TActWord::ReOpen)) {
    // The subdirectories' listings follow; their nodes must be there when they arrive.
    Tree.MergeListing(*node);
    Tree.AddDirNodes(*node, ctx_.Options.Disp);
  }
  if (purpose.Select || (purpose.SelectIfSelected &&
                         NormalizeRemotePath(selectedPath_) == NormalizeRemotePath(e.RemoteDir)))
    Show(*node);
  if (purpose.Expand || (purpose.ExpandIfExpanded && wasExpanded)) {
    if (ExpandNode(*node)) Notify(TRemotePaneNoticeKind::ExpandInTree, node);
  }
}

// Counts the slashes of home before its last character: "/home/u" and "/home/u/" both give 2. Only
// a node with a parent and a Level above that count is deleted, so the root and shallow nodes
// stay.
void TRemotePane::PruneDirectory(const std::string& dir, const std::string& home) {
  TRemoteNode* node = Tree.FindNodeByPath(dir);
  int slashes = 0;
  for (std::size_t i = 0; i + 1 < home.size(); ++i)
    slashes += home[i] == '/';
  if (node && node->Parent && TRemoteTree::Level(*node) > slashes) {
    Tree.DeleteNode(*node);
    // The deleted node may have been the shown one or its ancestor; then Selected() finds nothing
    // and the list is emptied.
    if (!Selected()) ClearList();
  }
}

// A failed change removes the directory from tree and history; a successful one makes sure its
// nodes exist, and a Select purpose asks the view to open the parent.
void TRemotePane::DirectoryChanged(const TSessionEvent& e) {
  if (e.Error != 0) {
    PruneDirectory(e.RemoteDir, MainHost().HomeDir);
    Notify(TRemotePaneNoticeKind::Pending, nullptr);
    ctx_.History.Remove(e.RemoteDir);  // it no longer leads anywhere
    Notify(TRemotePaneNoticeKind::HistoryChanged);
    return;
  }
  TRemoteNode& node = Tree.EnsurePathNodes(e.RemoteDir);
  if (PurposeOf(e.Request).Select && node.Parent)
    Notify(TRemotePaneNoticeKind::ExpandInTree, node.Parent);  // made visible
}

// An unlisted node is only requested, with itself as the pending node, and false is returned;
// selection waits for its listing.
bool TRemotePane::SelectNode(TRemoteNode& node) {
  if (!node.Listed) {
    RequestRemoteDir(kShowDir, TRemoteTree::NodePath(node), true, true, &node);
    return false;
  }
  selectedPath_ = TRemoteTree::NodePath(node);
  Tree.MergeListing(node);
  Fill(node);
  if (!ctx_.Options.NotAutoNoCache) {
    Tree.AddDirNodes(node, ctx_.Options.Disp);
  } else if (node.HasButton != List.HasDirectory()) {
    node.HasButton = List.HasDirectory();
  }
  return true;
}

// Returns false when a listing had to be requested; ListingFinished expands the node once it
// arrives.
bool TRemotePane::ExpandNode(TRemoteNode& node) {
  if (node.Listed) {
    Tree.MergeListing(node);
    Tree.AddDirNodes(node, ctx_.Options.Disp);
    Tree.SetExpanded(node, true);
    return true;
  }
  RequestRemoteDir(TListPurpose{.Expand = true}, TRemoteTree::NodePath(node), false);
  return false;
}

// The view moves its selection without acting on it (its guard is set); the list is filled
// again even when the node was selected already.
void TRemotePane::Show(TRemoteNode& node) {
  Notify(TRemotePaneNoticeKind::SelectInTree, &node);
  SelectNode(node);
}

TRemoteListOptions TRemotePane::ListOptions() const {
  TRemoteListOptions o;
  o.HideDot = ctx_.Options.Disp;
  o.GatherDir = ctx_.Options.GatherDir;
  o.GatherMode = ctx_.Options.GatherMode;
  // The time difference applies to the list only when ListOnTime is set.
  o.TimeDiffMinutes = ctx_.Options.ListOnTime ? MainHost().TimeDiff : 0;
  o.IgnoreCase = MainHost().IgnoreCase;
  return o;
}

// Keeps "*" first and the latest answer second, without duplicates, at most 24 entries:
// ["*","a","b"] with answer "b" becomes ["*","b","a"]. Answer "*" is not added again, and an empty
// answer changes nothing.
void TRemotePane::ApplyFilterAnswer(const std::string& answer) {
  if (answer.empty()) return;
  auto& history = ctx_.Flags.RemoteFilters;
  if (history.empty() || history.front() != "*") history.insert(history.begin(), "*");
  history.erase(std::remove(history.begin() + 1, history.end(), answer), history.end());
  if (answer != "*") history.insert(history.begin() + 1, answer);
  if (history.size() > 24) history.resize(24);
  SetFilter(answer);
}

// With no filter and more entries than the limit (for example 800 over a limit of 500) the filter
// is asked for, but the list is still filled now; the row to focus is then chosen from focusName_,
// the quick-connect file, then the index file.
void TRemotePane::Fill(TRemoteNode& node) {
  const int limit = ctx_.Options.RemoteFilterAskLmit;
  if (OnAskFilter && (Filter.empty() || Filter == "*") && limit > 0 &&
      node.Entries.size() > static_cast<std::size_t>(limit)) {
    const std::string path = TRemoteTree::NodePath(node);
    OnAskFilter(std::to_string(node.Entries.size()) + "個のファイルがあります",
                [this, path](const std::string& answer) {
                  // Only while that directory is still the one shown.
                  if (NormalizeRemotePath(selectedPath_) == NormalizeRemotePath(path))
                    ApplyFilterAnswer(answer);
                });
  }
  const int kind = ctx_.Flags.lvHostSortMode;
  List.Sort(kind, ctx_.Layout.RemoteSortArray[static_cast<std::size_t>(kind)]);
  List.Fill(node, Filter, ListOptions(), Tree.NameCodec());
  int focus = -1;
  if (!focusName_.empty()) focus = List.FindName(focusName_);
  int quickFile = -1;
  if (focus < 0 && !ctx_.Params.SelectFile.empty())
    focus = quickFile = List.FindName(ctx_.Params.SelectFile);
  // The quick-connect file waits for the listing of its own directory (the root's may come
  // first); once that is shown, it is forgotten whether found or not.
  if (quickFile >= 0 || IsStartDirectory(TRemoteTree::NodePath(node)))
    ctx_.Params.SelectFile.clear();
  focusName_.clear();
  if (focus < 0 && ctx_.Options.IndexFileOperation > 0) focus = IndexFileRow();
  const std::string path = TRemoteTree::NodePath(node);
  // Every folder left is an entry, however the pane left it (a double click, the tree, a typed
  // path), so that "previous" leads back; a history step moves through the entries instead.
  if (!historyStep_ && !enteredPath_.empty() &&
      NormalizeRemotePath(enteredPath_) != NormalizeRemotePath(path))
    ctx_.History.Record(enteredPath_, true);
  ctx_.History.Enter(path, !historyStep_);
  enteredPath_ = path;
  // historyStep_ affects only this one Fill after a history step.
  historyStep_ = false;
  Notify(TRemotePaneNoticeKind::ListFilled);
  Notify(TRemotePaneNoticeKind::HistoryChanged);
  if (focus >= 0) Notify(TRemotePaneNoticeKind::FocusRow, nullptr, focus);
  if (quickFile >= 0) Notify(TRemotePaneNoticeKind::DownloadRow, nullptr, quickFile);
  ctx_.StatusBar.SetPanelText(0, SelectionSummary(0, 0, static_cast<int>(List.Count()), Filter));
}

// The host's start directory, absolute or relative to the home directory (then it ends the
// path); any directory when the host names none.
bool TRemotePane::IsStartDirectory(const std::string& path) const {
  const std::string& start = MainHost().HostDir;
  if (start.empty()) return true;
  const std::string shown = NormalizeRemotePath(path);
  if (start.front() == '/') return shown == NormalizeRemotePath(start);
  // A relative start "pub/www" becomes the tail "/pub/www"; "/home/u/pub/www" ends with it,
  // "/home/u/mypub/www" does not because of the leading slash.
  const std::string tail = NormalizeRemotePath("/" + start);
  return shown.size() >= tail.size() &&
         shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0;
}

// The current directory is recorded before stepping; historyStep_ is set before the request
// because a listed node is shown, and Fill run, inside RequestRemoteDir.
bool TRemotePane::HistoryStep(bool forward) {
  TDirHistory& history = ctx_.History;
  if (!selectedPath_.empty()) history.Record(selectedPath_, false);
  const std::optional<std::string> path = forward ? history.GoNext() : history.GoPrevious();
  if (!path) return false;
  historyStep_ = true;
  RequestRemoteDir(kShowDir, *path);
  Notify(TRemotePaneNoticeKind::HistoryChanged);
  return true;
}

void TRemotePane::ChoosePath(const std::string& path) {
  if (!selectedPath_.empty()) ctx_.History.Record(selectedPath_, true);
  RequestRemoteDir(kShowDir, path);
  Notify(TRemotePaneNoticeKind::HistoryChanged);
}

// When Record reports false, the path is kept in clickedEntry_ so that a double click following
// this click removes that entry in OpenRow.
void TRemotePane::ListClicked() {
  clickedEntry_.clear();
  if (selectedPath_.empty()) return;
  if (!ctx_.History.Record(selectedPath_, true)) clickedEntry_ = selectedPath_;
  Notify(TRemotePaneNoticeKind::HistoryChanged);
}

// A code already in use changes nothing; otherwise tree captions and history switch and the shown
// list is filled again in the new code.
void TRemotePane::UseNameCode(int nameCode) {
  const TNameCode code = NameCodeOfIndex(nameCode);
  if (code == Tree.NameCodec().Code()) return;
  Tree.Recaption(TNameCodec(code));
  ctx_.History.SetNameCode(code);
  if (TRemoteNode* node = Selected()) {
    Notify(TRemotePaneNoticeKind::SelectInTree, node);
    Fill(*node);
  }
}

// Runs on disconnect; with no host nothing is written, and a failure is logged in red.
void TRemotePane::SaveCache() {
  const ThostData& host = MainHost();
  if (host.Host.empty()) return;
  TCacheSaveOptions options;
  options.SaveCache = host.SaveCache;
  options.OnlyTree = host.OnlyTree;
  const TCacheResult saved =
      SaveListingCache(CacheFileName(ctx_.Params.CacheDir, host.User, host.Host), Tree,
                       ctx_.History.CacheLines(), options);
  if (!saved.Ok) ctx_.Logs.MainMessage(saved.Message, clLogRed);
}

void TRemotePane::LoadCache() {
  const ThostData& host = MainHost();
  TCacheLoadOptions options;
  options.HostCaption = host.Host;
  options.SaveCache = host.SaveCache;
  options.OnlyTree = host.OnlyTree;
  options.HostDir = host.HostDir;
  options.HomeDir = host.HomeDir;
  const TCacheLoadResult loaded =
      LoadListingCache(CacheFileName(ctx_.Params.CacheDir, host.User, host.Host), Tree, options);
  if (!loaded.Message.empty()) ctx_.Logs.MainMessage(loaded.Message, clLogRed);
  if (loaded.Read) ctx_.History.Restore(loaded.History);
  Notify(TRemotePaneNoticeKind::ListFilled);
  Notify(TRemotePaneNoticeKind::HistoryChanged);
  if (loaded.StartNode) Show(*loaded.StartNode);
}

// The index file: the first row (in sorted order) whose name holds a pattern of IndexFiles,
// the patterns tried in their order, letter case ignored.
int TRemotePane::IndexFileRow() const {
  for (const std::string& pattern : ctx_.Options.IndexFiles) {
    if (pattern.empty()) continue;
    // Substring match: pattern "Index" matches "index.html" and "myindex.txt".
    const std::string wanted = LowerAscii(pattern);
    for (std::size_t row = 0; row < List.Count(); ++row)
      if (LowerAscii(List.Entry(row).Name()).find(wanted) != std::string::npos)
        return static_cast<int>(row);
  }
  return -1;
}

void TRemotePane::ClearList() {
  List.Clear();
  Notify(TRemotePaneNoticeKind::ListFilled);
}

// Entries are freed and the tree skipped, so the listing comes from the server even while the
// session is busy.
void TRemotePane::Refresh() {
  TRemoteNode* node = Selected();
  if (!node) return;
  ClearList();
  Tree.FreeEntries(*node);
  RequestRemoteDir(kRefreshAndShow, TRemoteTree::NodePath(*node), false, true, node);
}

// Children are dropped now and again by the purpose when the listing arrives; the node is expanded
// afterwards only if it was expanded before.
void TRemotePane::RefreshWithSubdirs() {
  TRemoteNode* node = Selected();
  if (!node) return;
  const bool expanded = node->Expanded;
  ClearList();
  Tree.DeleteChildren(*node);
  Tree.FreeEntries(*node);
  const TListPurpose purpose{
      .Refresh = true, .DeleteChildren = true, .Select = true, .Expand = expanded};
  RequestRemoteDir(purpose, TRemoteTree::NodePath(*node), false, true, node);
}

void TRemotePane::Up() {
  TRemoteNode* node = Selected();
  if (!node || !node->Parent) return;
  TRemoteNode& parent = *node->Parent;
  // A listed parent is shown at once; otherwise it is requested and shown when its listing
  // arrives.
  if (parent.Listed)
    Show(parent);
  else
    RequestRemoteDir(kShowDir, TRemoteTree::NodePath(parent));
}

void TRemotePane::Hide() {
  Tree.HideUnlisted();
}

void TRemotePane::ShowDirectory(const std::string& path) {
  RequestRemoteDir(kShowDir, path);
}

// inTree is read before the request; with no request id the callback hears at once whether the
// path was already a listed node.
void TRemotePane::GoTo(const std::string& path, std::function<void(bool reached)> reached) {
  const TRemoteNode* node = Tree.FindNodeByPath(path);
  const bool inTree = node && node->Listed;
  const TRequestId request = RequestRemoteDir(kShowDir, path);
  if (!reached) return;
  if (request) {
    goTos_[request] = std::move(reached);
  } else {
    reached(inTree);
  }
}

void TRemotePane::AnswerGoTo(const TSessionEvent& e) {
  const auto it = goTos_.find(e.Request);
  if (it == goTos_.end()) return;
  // Moved out and erased before the call, so the callback may start another GoTo.
  const std::function<void(bool)> reached = std::move(it->second);
  goTos_.erase(it);
  const bool ok = e.Error == 0 && e.Kind == TSessionEventKind::ListDone;
  if (!ok)
    ctx_.Logs.MainMessage("移動できません： " + Tree.NameCodec().ToDisplay(e.RemoteDir) +
                              (e.Reply.empty() ? std::string() : " (" + e.Reply + ")"),
                          clLogRed);
  reached(ok);
}

// Directories open; links open by their target. A target without "/" is a name in this directory
// and gets the focus. Otherwise it is made absolute; a last part with "." is taken as a file, so
// "/pub" with "docs/readme.txt" shows "/pub/docs" focusing "readme.txt". Any other target is
// requested as a directory.
void TRemotePane::OpenRow(std::size_t row) {
  // The click that began this double click leaves no entry behind.
  if (!clickedEntry_.empty()) ctx_.History.Remove(clickedEntry_);
  clickedEntry_.clear();
  if (row >= List.Count()) return;
  const TremoteFileData& entry = List.Entry(row);
  const std::string base = selectedPath_.empty() ? "/" : selectedPath_;
  const std::string name(entry.Name());
  if (entry.Kind == rkDirectory) return ShowDirectory(JoinRemotePath(base, name));
  if (entry.Kind != rkLink) return;  // files open with the transfer commands
  std::string target(entry.LinkTo());
  if (target.empty()) return ShowDirectory(JoinRemotePath(base, name));
  if (target.find('/') == std::string::npos) {
    focusName_ = target;
    return ShowDirectory(base);
  }
  if (target.front() != '/') target = JoinRemotePath(base, target);
  const std::string last = RemoteNamePart(target);
  if (last.find('.') != std::string::npos) {
    focusName_ = last;
    const std::string dir = RemoteDirPart(target);
    if (NormalizeRemotePath(dir) != NormalizeRemotePath(base)) return ShowDirectory(dir);
    focusName_.clear();
    if (const int found = List.FindName(last); found >= 0)
      Notify(TRemotePaneNoticeKind::FocusRow, nullptr, found);
    return;
  }
  focusName_.clear();
  RequestRemoteDir(kShowDir, target);
}

// The column is clamped into range; choosing the sorted column again flips its direction (1, then
// -1), and a new column starts at 1.
void TRemotePane::SortBy(int kind) {
  auto& directions = ctx_.Layout.RemoteSortArray;
  const std::size_t k = static_cast<std::size_t>(std::clamp(kind, 0, kRemoteColumnCount - 1));
  if (ctx_.Flags.lvHostSortMode == k)
    directions[k] = -directions[k];
  else
    directions[k] = 1;
  ctx_.Flags.lvHostSortMode = static_cast<std::uint8_t>(k);
  List.Sort(static_cast<int>(k), directions[k]);
  Notify(TRemotePaneNoticeKind::ListFilled);
}

void TRemotePane::SetFilter(const std::string& filter) {
  // An empty filter is stored as "*", and the shown directory is filled again with it.
  Filter = filter.empty() ? "*" : filter;
  if (TRemoteNode* node = Selected()) Fill(*node);
}

}  // namespace kaminex
