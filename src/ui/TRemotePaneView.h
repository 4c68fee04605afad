#pragma once

#include <QObject>
#include <array>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QMimeData;
class QToolButton;
class QTreeView;
class QWidget;
class QModelIndex;

#include "transfer/TRemoteOps.h"
#include "transfer/TRemotePane.h"

namespace kaminex {
class TMainController;
struct TRemoteNode;
}  // namespace kaminex

namespace kaminex::ui {

class TRemoteTreeModel;
class TRemoteListModel;
class THistoryPathBox;

// The remote pane's widgets: the tree (tvHost) and the list panel (navigation buttons, path
// box and the list lvHost). They show the controller's remote pane and forward what the user
// does to it; the pane's rules decide.
class TRemotePaneView : public QObject {
  Q_OBJECT

 public:
  TRemotePaneView(TMainController& controller, QWidget* parent);
  ~TRemotePaneView() override;

  QTreeView* Tree() const { return tvHost_; }
  QWidget* ListPanel() const { return panel_; }
  QTreeView* List() const { return lvHost_; }
  THistoryPathBox* PathBox() const { return cbHostPath_; }
  TRemoteListModel* ListModel() const { return listModel_; }

  // Column widths by kind (the arrangement chooses which stored set).
  void SetColumnWidths(const std::array<int, 7>& widths);
  std::array<int, 7> ColumnWidths() const;
  // The visible columns from the stored column settings.
  void ApplyColumnSettings();

  // ---- operations on the server's files ----
  // The menu "リモート(&R)" of the main window; the panes' context menus share its actions.
  QMenu* CommandMenu() const { return menuRemote_; }
  QMenu* TreeMenu() const { return pmHost_; }
  QMenu* ListMenu() const { return pmHostList_; }
  // Enables the commands by the rules (also when a menu opens).
  void UpdateCommands();
  // The folder 更新日時一致 looks in (the local pane's current folder).
  std::function<std::string()> LocalFolder;

  // Each command does nothing while it is disabled.
  void DeleteCommand();      // the selected list items, or the directory when none is
  void DeleteTreeCommand();  // the tree's directory (Delete in the tree)
  void RenameCommand();      // edits the list item, or the tree node when none is selected
  void RenameTreeCommand();  // F2 in the tree
  void ChangeExtensionCommand();
  void NameCaseCommand(bool upper);
  void MakeDirectoryCommand();
  void AttribCommand();
  void QuoteCommand();
  void ReOpenCommand();
  void SpaceUsageCommand();
  void MatchTimesCommand();
  std::vector<std::size_t> SelectedRows() const;
  // Files from outside the pane (text/uri-list) dropped on the directory dir; false when the
  // data carries none. Without drop, only whether it would be taken.
  std::function<bool(const QMimeData* data, const std::string& dir, bool drop)> OnFileDrop;
  // Remote items dragged out to another program: downloaded first; returns the local files.
  // The selection is the dragged entries, or a tree node's directory with no entries.
  std::function<std::vector<std::string>(const TRemoteSelection& dragged)> OnDragOut;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets(QWidget* parent);
  void Connect();
  void Notice(const TRemotePaneNotice& notice);
  void TreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void TreeExpanded(const QModelIndex& index);
  void SelectInTree(TRemoteNode* node);
  void ListFilled();
  void GoToTypedPath(const std::string& typed);
  // TRemotePaneViewFilter.cpp
  void AskFilter(const std::string& title, std::function<void(const std::string&)> answer);
  void FillFilterMenu(QMenu* menu);
  void BuildFilterMenu(QMenu* parent);
  void ShowHistoryButtons();
  template <typename Fn>
  void Guarded(Fn&& fn);
  void BuildCommands();
  QAction* Command(const char* name, const char* caption, void (TRemotePaneView::*slot)());
  void ShowContextMenu(QMenu* menu, QWidget* view, const QPoint& at);
  QWidget* DialogParent() const;
  // An OK/Cancel question; then runs on OK only.
  void Confirm(const std::string& question, std::function<void()> then);
  void RunAsked(TRemoteOpPlan plan);
  void Edited(bool tree, const QModelIndex& index, const QString& text);
  QMimeData* DragData(bool tree, const std::vector<QModelIndex>& indexes);
  bool Drop(bool tree, const QMimeData* data, const QModelIndex& target, bool drop);
  std::string DropDirectory(bool tree, const QModelIndex& target) const;
  bool HandleKey(QObject* watched, int key);

  TMainController& c_;
  TSubscription paneNotices_;
  TRemoteTreeModel* treeModel_ = nullptr;
  TRemoteListModel* listModel_ = nullptr;
  QTreeView* tvHost_ = nullptr;
  QWidget* panel_ = nullptr;
  QTreeView* lvHost_ = nullptr;
  THistoryPathBox* cbHostPath_ = nullptr;
  QToolButton* btnUp_ = nullptr;
  QToolButton* btnRefresh_ = nullptr;
  QToolButton* btnPrev_ = nullptr;
  QToolButton* btnNext_ = nullptr;
  std::array<int, 7> widths_{123, 68, 105, 73, 50, 50, 50};

  QMenu* menuRemote_ = nullptr;
  QMenu* pmHost_ = nullptr;
  QMenu* pmHostList_ = nullptr;
  QAction* atCommDele_ = nullptr;
  QAction* atTreeDele_ = nullptr;
  QAction* atRemoteRename_ = nullptr;
  QAction* atTreeRename_ = nullptr;
  QAction* atRemoteExt_ = nullptr;
  QAction* atRemoteLower_ = nullptr;
  QAction* atRemoteUpper_ = nullptr;
  QAction* atRemoteMkd_ = nullptr;
  QAction* atRemoteAttrib_ = nullptr;
  QAction* atCommQuote_ = nullptr;
  QAction* atRemoteReOpen_ = nullptr;
  QAction* atRemoteSpace_ = nullptr;
  QAction* atRemoteTimeMatch_ = nullptr;
};

}  // namespace kaminex::ui
