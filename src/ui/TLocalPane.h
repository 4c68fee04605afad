#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "localfs/TLocalPaneController.h"

class QSplitter;
class QToolButton;
class QTreeView;

namespace kaminex::ui {

class THistoryPathBox;
class TLocalFileTypes;
class TLocalListModel;
class TLocalTreeModel;

// The local pane: the folder tree (tvLocal) beside the list panel, which holds the four
// navigation buttons, the path box (cbLocalPath) and the list (lvLocal) of the current folder.
// The rules live in TLocalPaneController, which the widget borrows: it shows the controller's
// models and drives it, and the controller must outlive it (the models tell the controller
// when they go).
class TLocalPane : public QWidget {
  Q_OBJECT

 public:
  explicit TLocalPane(TLocalPaneController& controller, QWidget* parent = nullptr);
  ~TLocalPane() override;

  // The folder opened when one asked for does not exist (the option SendTemp).
  void SetDefaultFolder(const std::string& folder);
  // Selects the folder in the tree and shows it in the list; a folder that does not exist
  // opens the default folder. Nothing happens when it is shown already.
  void OpenFolder(const std::string& path);
  // The current local folder (the file system's bytes), "" when the shown folder is gone.
  std::string CurrentFolder() const;
  // "上へ" and "表示更新(&R)".
  void MoveUp();
  void Refresh();
  // Full paths of the selected list entries, in list order.
  std::vector<std::string> SelectedPaths() const;

  // The list's column widths (name, size, type, modified), kept per window arrangement.
  std::array<int, 4> ColumnWidths() const;
  void SetColumnWidths(const std::array<int, 4>& widths);
  // The sort column and every column's direction (lvLocalSortColIndex, LocalSortArray).
  void SetSort(int column, const std::array<int, 4>& directions);
  int SortColumn() const;
  std::array<int, 4> SortDirections() const;

  TLocalPaneController& Controller() { return controller_; }
  QTreeView* Tree() const { return tree_; }
  QTreeView* List() const { return list_; }
  QWidget* ListPanel() const { return listPanel_; }
  QSplitter* Splitter() const { return splitter_; }
  // The path box: the folder history is shown in it by the window (SetHistory). Its OnTyped
  // opens a typed folder; its OnChoose opens the chosen folder and may be replaced by the
  // window to let the history check where the choice led.
  THistoryPathBox* PathBox() const { return pathBox_; }
  QToolButton* PreviousButton() const { return prev_; }
  QToolButton* NextButton() const { return next_; }
  TLocalTreeModel* TreeModel() const { return treeModel_; }
  TLocalListModel* ListModel() const { return listModel_; }

  // Status panel 1: the number of selected entries, the bytes of the selected files, and the
  // number of entries; told whenever one of them changes.
  std::function<void(int selected, std::int64_t bytes, int count)> OnSummary;
  // The list shows another folder (for the folder history); not told when the shown folder is
  // read again.
  std::function<void(const std::string& folder)> OnFolderChanged;
  // The shown folder could not be read to its end (errno).
  std::function<void(const std::string& folder, int error)> OnReadError;

 signals:
  // The history buttons (the folder history decides what they do).
  void PreviousRequested();
  void NextRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildListPanel();
  void BuildTree();
  void BuildList();
  void FolderShown(TLocalFolderNode& node);
  void TreeCurrentChanged(const QModelIndex& current);
  void ListActivated(const QModelIndex& index);
  void PathTyped(const std::string& text);
  // Opens a folder the user named; a path that is no folder changes nothing.
  void OpenTyped(const std::string& path);
  void ShowSortIndicator();
  void ReportSummary();

  TLocalPaneController& controller_;
  std::unique_ptr<TLocalFileTypes> types_;
  TLocalTreeModel* treeModel_ = nullptr;
  TLocalListModel* listModel_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTreeView* tree_ = nullptr;
  QWidget* listPanel_ = nullptr;
  QToolButton* prev_ = nullptr;
  QToolButton* next_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* refresh_ = nullptr;
  THistoryPathBox* pathBox_ = nullptr;
  QTreeView* list_ = nullptr;
  std::string shownPath_;
  bool syncing_ = false;  // the pane moves the tree itself
  bool summaryPending_ = false;
};

}  // namespace kaminex::ui
