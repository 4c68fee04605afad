#pragma once

#include <functional>
#include <string>

#include "listing/TRemoteList.h"
#include "listing/TRemoteTree.h"
#include "transfer/TSessionEvent.h"

namespace kaminex {

class TMainController;
struct ThostData;

// The remote pane's rules: which directory is asked of the main session, what a finished
// listing or change of directory does to the tree, and how the list is filled. The tree keeps
// every listing it was given; the widgets show the tree and the list through item models.
class TRemotePane {
 public:
  explicit TRemotePane(TMainController& controller);

  TRemoteTree Tree;
  TRemoteList List;
  std::string Filter = "*";

  // A new tree for the host (root captioned with its address), names in its code.
  void Prepare(const ThostData& host);
  // Found again by path each time: a node may go while it is selected.
  TRemoteNode* Selected() const;
  const std::string& SelectedPath() const { return selectedPath_; }

  // The one way the pane asks for a directory.
  void RequestRemoteDir(const std::string& words, const std::string& path, bool useTree = true,
                        bool allowBusy = true, TRemoteNode* pending = nullptr);
  // Main-session events.
  void ListingFinished(const TSessionEvent& event);
  void DirectoryChanged(const TSessionEvent& event);
  // A listing about to be fetched: answered from the tree when it holds the directory.
  bool AnswerFromTree(const std::string& path, const std::string& actionText,
                      const TremoteFileList*& entries);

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
  void GoTo(const std::string& path);
  void SortBy(int kind);  // a column header or a sort command
  void SetFilter(const std::string& filter);

  // What the view does when the pane changes things.
  std::function<void()> OnListFilled;
  std::function<void(TRemoteNode*)> OnSelectInTree;
  std::function<void(TRemoteNode*)> OnExpandInTree;
  std::function<void(int row)> OnFocusRow;
  std::function<void(TRemoteNode*)> OnPending;  // highlight while its listing is on its way

 private:
  void Show(TRemoteNode& node);
  void Fill(TRemoteNode& node);
  void ClearList();
  bool CanRequest(bool allowBusy) const;
  TRemoteListOptions ListOptions() const;

  TMainController& c_;
  std::string selectedPath_;  // "" when nothing is selected
  std::string focusName_;
};

}  // namespace kaminex
