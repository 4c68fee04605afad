#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "localfs/TLocalFolderTree.h"
#include "localfs/TLocalList.h"
#include "platform/EventLoop.h"
#include "platform/TFolderWatcher.h"

namespace kaminex {

class TLocalDirReader;

// The local pane's rules without a screen: which folder is shown, the tree and the list of it,
// reading a folder in slices on the event loop (the first entries show at once, a folder of
// 100,000 entries never stops the loop for long), and following the folder's changes.
class TLocalPaneController {
 public:
  // How long one slice of reading may take (and how many entries it may read), and how
  // often what was read is shown.
  struct TReadPacing {
    int SliceMs = 8;
    std::size_t SliceEntries = 1 << 20;
    int ShowEveryMs = 100;
  };

  explicit TLocalPaneController(EventLoop& loop);
  ~TLocalPaneController();
  TLocalPaneController(const TLocalPaneController&) = delete;
  TLocalPaneController& operator=(const TLocalPaneController&) = delete;

  EventLoop& Loop() { return loop_; }
  TLocalFolderTree& Tree() { return tree_; }
  TLocalList& List() { return list_; }
  const TLocalList& List() const { return list_; }

  // The folder opened in place of one that does not exist (the option SendTemp).
  void SetDefaultFolder(const std::string& folder) { defaultFolder_ = folder; }
  void SetPacing(const TReadPacing& pacing) { pacing_ = pacing; }
  const std::string& DefaultFolder() const { return defaultFolder_; }

  // Shows the folder: a relative path is taken from the working directory; a path that is no
  // existing folder opens the default folder (or "/" when that is gone too). Nothing happens
  // when the folder is shown already.
  void OpenFolder(const std::string& path);
  // Shows the folder of a tree node (the user chose it).
  void ShowNode(TLocalFolderNode& node);
  // "上へ": shows the parent of the shown folder; nothing at "/".
  bool CanMoveUp() const { return current_ && current_->Parent; }
  void MoveUp();
  // "表示更新(&R)": reads the shown folder again; the entries that stayed keep their rows.
  void Refresh();
  // The node's subfolders are about to be shown: read them again.
  void Expand(TLocalFolderNode& node);

  // The current local folder: the shown folder's path, "" while it is no existing folder.
  std::string CurrentFolder() const;
  TLocalFolderNode* CurrentNode() const { return current_; }
  bool Loading() const { return reader_ != nullptr; }

  // The shown folder changed: by a command, or because the folder it showed vanished.
  std::function<void(TLocalFolderNode& node)> OnFolderShown;
  // The reading of the shown folder ended; error is the errno of a folder that could not be
  // read to its end, 0 otherwise.
  std::function<void(int error)> OnLoaded;

 private:
  void Show(TLocalFolderNode& node, bool again);
  void ReadSlice(std::uint64_t generation);
  void ShowPending();
  void FinishReading();
  void StopReading();
  void OnChanges(const TFolderWatcher::TChanges& changes);
  void ForgetRead(const std::set<std::string>& names);
  void OnFolderGone();

  EventLoop& loop_;
  TLocalFolderTree tree_;
  TLocalList list_;
  TFolderWatcher watcher_;
  std::string defaultFolder_;
  TReadPacing pacing_;
  TLocalFolderNode* current_ = nullptr;

  std::unique_ptr<TLocalDirReader> reader_;
  std::uint64_t generation_ = 0;  // a slice posted for an earlier reading does nothing
  bool again_ = false;            // reading a shown folder again: remove what was not found
  std::vector<TLocalItem> pending_;
  std::vector<std::string> found_;  // every name of this reading
  std::vector<std::string> foundFolders_;
  std::size_t foldersAdded_ = 0;  // of foundFolders_, already in the tree
  std::int64_t shownAtMs_ = 0;
  bool shownOnce_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kaminex
