#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "config/StatusTexts.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TAppParamsRec.h"
#include "config/TLogs.h"
#include "config/TMainLayoutRec.h"
#include "config/ThostData.h"
#include "listing/TRemoteList.h"
#include "listing/TRemoteTree.h"
#include "localfs/TDirHistory.h"
#include "transfer/TEventHub.h"
#include "transfer/TListPurpose.h"
#include "transfer/TRemoteOps.h"
#include "transfer/TSessionEvent.h"
#include "transfer/TSessionHub.h"

namespace kaminex {

// What the remote pane reads and writes beside its own tree and list: the options and flags
// it reads, the layout's sort directions, the logs and the status bar, the remote path
// history, and the session hub (the main session, its host, the online switch).
struct TRemotePaneContext {
  TAppParamsRec& Params;
  const TAppOptionsRec& Options;
  TAppFlagsRec& Flags;
  TMainLayoutRec& Layout;
  TLogs& Logs;
  TStatusBarModel& StatusBar;
  TDirHistory& History;
  TSessionHub& Sessions;
};

// What the pane tells whoever shows it, at once, while the node it names is valid.
enum class TRemotePaneNoticeKind : std::uint8_t {
  ListFilled,      // the list shows other entries
  SelectInTree,    // Node becomes the tree's selection
  ExpandInTree,    // Node is expanded
  FocusRow,        // the list's cursor goes to Row
  Pending,         // Node's listing is on its way (highlighted); none: nothing is
  HistoryChanged,  // the path history's previous/next changed
  DownloadRow,     // the file a quick-connect address named is listed at Row: download it
};

struct TRemotePaneNotice {
  TRemotePaneNoticeKind Kind = TRemotePaneNoticeKind::ListFilled;
  TRemoteNode* Node = nullptr;
  int Row = -1;
};

// What a command works on, copied when it starts: the selected directory and list entries.
struct TRemoteSelection {
  std::string Dir;  // "" when no directory is selected
  TremoteFileList Entries;
  int Generation = 0;  // the tree it was taken from
};

// The remote pane's rules: which directory is asked of the main session, what a finished
// listing or change of directory does to the tree, and how the list is filled. The tree keeps
// every listing it was given; the widgets show the tree and the list through item models.
class TRemotePane {
 public:
  explicit TRemotePane(TRemotePaneContext context);
  ~TRemotePane();
  TRemotePane(const TRemotePane&) = delete;
  TRemotePane& operator=(const TRemotePane&) = delete;

  TRemoteTree Tree;
  TRemoteList List;
  std::string Filter = "*";

  // A new tree for the host (root captioned with its address), names in its code.
  void Prepare(const ThostData& host);
  // Found again by path each time: a node may go while it is selected.
  TRemoteNode* Selected() const;
  const std::string& SelectedPath() const { return selectedPath_; }

  // The one way the pane asks for a directory.
  // The request's id, or no id when the tree answered or nothing could be asked.
  TRequestId RequestRemoteDir(const TListPurpose& purpose, const std::string& path,
                              bool useTree = true, bool allowBusy = true,
                              TRemoteNode* pending = nullptr);
  // Main-session events.
  void ListingFinished(const TSessionEvent& event);
  void DirectoryChanged(const TSessionEvent& event);
  // A listing about to be fetched: answered from the tree when it holds the directory; the
  // fetch is announced in the role's log otherwise.
  bool AnswerFromTree(const std::string& path, const std::string& actionText,
                      const TremoteFileList*& entries, TSessionRole role = TSessionRole::Main);
  // The sub session works on the host, user and connection row of the main one: its
  // listings and directory changes are the tree's too.
  bool SubSharesMain() const;

  // The view's selection moves to node: true when it may (the node is listed); otherwise the
  // listing is asked for and the selection stays.
  bool SelectNode(TRemoteNode& node);
  // The view expands node: true when it may.
  bool ExpandNode(TRemoteNode& node);

  // ---- commands ----
  void Refresh();                 // キャッシュ更新
  void RefreshWithSubdirs();      // サブディレクトリも更新
  void Up();                      // 上へ
  void Hide();                    // 隠す
  void OpenRow(std::size_t row);  // double click or Enter on a list item (directories, links)
  // "カレントの変更": reached (when given) learns whether the folder was shown; a folder the
  // server refuses is logged with the reason.
  void GoTo(const std::string& path, std::function<void(bool reached)> reached = {});
  void SortBy(int kind);  // a column header or a sort command
  void SetFilter(const std::string& filter);
  // An answer of the filter question: a non-empty one goes into the history (second place,
  // after "*"; at most 24 items) and becomes the filter.
  void ApplyFilterAnswer(const std::string& answer);
  // Previous (false) or next (true) in the path history; false when it cannot go.
  bool HistoryStep(bool forward);
  // A path chosen in the path box (an entry of the history: its own bytes).
  void ChoosePath(const std::string& path);
  // A single click in the list: the folder left behind is recorded (undone by a double click).
  void ListClicked();
  // The listing cache: the tree written for the host in use when its connection closed, and
  // rebuilt (with the path history) when a connection to a host is prepared.
  void SaveCache();
  void LoadCache();
  // The code the session found for the server's names (the host's "自動" resolved).
  void UseNameCode(int nameCode);

  // ---- operations on the server's files (TRemotePaneOps.cpp) ----
  // A command copies the selection when it starts (a listing may replace the entries while a
  // question is open) and plans from that copy when the answer comes; Run puts the plan into
  // the main session's own list and asks for the listings that show the result. A plan made
  // for another connection's tree runs nothing.
  bool MainAvailable() const;
  // listCommands: the states of the list's commands (delete and rename need list items).
  TRemoteCommandStates CommandStates(int listSelected, bool listCommands = false) const;
  TRemoteSelection Selection(const std::vector<std::size_t>& rows) const;
  // No entries: the directory itself.
  TRemoteOpPlan PlanDelete(const TRemoteSelection& selection) const;
  // The selection's first entry.
  TRemoteOpPlan PlanRename(const TRemoteSelection& selection, const std::string& typed) const;
  TRemoteOpPlan PlanRenameNode(const TRemoteNode& node, const std::string& typed) const;
  TRemoteOpPlan PlanMove(const TRemoteSelection& selection, const std::string& targetDir) const;
  TRemoteOpPlan PlanMoveNode(const TRemoteNode& node, const std::string& targetDir) const;
  TRemoteOpPlan PlanChangeExtension(const TRemoteSelection& selection,
                                    const std::string& ext) const;
  TRemoteOpPlan PlanNameCase(const TRemoteSelection& selection, bool upper) const;
  TRemoteOpPlan PlanMakeDirectory(const TRemoteSelection& selection,
                                  const std::string& typed) const;
  // The mode the permission dialog opens with: the first entry's Attr.
  static int ModeOf(const TRemoteSelection& selection);
  TRemoteOpPlan PlanChangeMode(const TRemoteSelection& selection, int mode) const;
  TRemoteOpPlan PlanQuote(const std::string& typed) const;
  // Logs the plan's refusals (in red) and forgets them.
  void LogRefusals(TRemoteOpPlan& plan);
  void Run(TRemoteOpPlan plan);
  void ReOpen();      // キャッシュ取得
  void SpaceUsage();  // 使用容量
  // 更新日時一致 into localDir; false when the selection has no entry (nothing done).
  bool MatchLocalTimes(const TRemoteSelection& selection, const std::string& localDir);
  // Raw commands sent in this run, newest first.
  std::vector<std::string> QuoteHistory;
  // A finished rename of a directory: its node follows.
  void RenameDone(const TSessionEvent& event);

  [[nodiscard]] TSubscription SubscribeNotices(TEventHub<TRemotePaneNotice>::THandler handler) {
    return notices_.Subscribe(std::move(handler));
  }
  // A directory with more entries than RemoteFilterAskLmit under the filter "*": the view asks
  // for a filter (title given) and answers later; the list shows everything meanwhile.
  std::function<void(const std::string& title, std::function<void(const std::string&)> answer)>
      OnAskFilter;

 private:
  void Show(TRemoteNode& node);
  void Fill(TRemoteNode& node);
  void ClearList();
  int IndexFileRow() const;
  bool IsStartDirectory(const std::string& path) const;
  bool CanRequest(bool allowBusy) const;
  TRemoteListOptions ListOptions() const;
  TRemoteOpPlan Stamped(TRemoteOpPlan plan, int generation) const;
  // The entries now listed for dir (names a new one must not take), or none.
  TremoteFileList EntriesNow(const std::string& dir) const;

  void HandleMain(const TSessionEvent& event);
  void HandleSub(const TSessionEvent& event);
  // A directory a session could not enter goes from the tree when it lies below home.
  void PruneDirectory(const std::string& dir, const std::string& home);
  const ThostData& MainHost() const;
  // What the pane asked the listing of this request for (nothing for another's request).
  TListPurpose PurposeOf(TRequestId request) const;
  void AnswerGoTo(const TSessionEvent& e);
  void ShowDirectory(const std::string& path);
  void Notify(TRemotePaneNoticeKind kind, TRemoteNode* node = nullptr, int row = -1);

  TRemotePaneContext ctx_;
  TEventHub<TRemotePaneNotice> notices_;
  TIdCounter<TRequestId> requests_;
  std::unordered_map<TRequestId, TListPurpose> purposes_;
  std::unordered_map<TRequestId, std::function<void(bool)>> goTos_;
  std::string enteredPath_;  // the folder the history last entered
  TSubscription sessionEvents_;
  std::string selectedPath_;  // "" when nothing is selected
  std::string focusName_;
  bool historyStep_ = false;  // the next arrival comes from previous/next
  std::string clickedEntry_;  // the entry a list click made
  int generation_ = 0;        // a new connection's tree
};

}  // namespace kaminex
