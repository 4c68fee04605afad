#pragma once

#include <QKeySequence>
#include <QModelIndex>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "localfs/TLocalDeleter.h"
#include "localfs/TLocalPaneController.h"
#include "localfs/TLocalPasteThread.h"

class QAction;
class QMenu;
class QMimeData;
class QSplitter;
class QToolButton;
class QTreeView;

namespace kaminex::ui {

class THistoryPathBox;
class TLocalFileTypes;
class TLocalListModel;
class TLocalTreeModel;

// What the local pane's file commands take from the program.
struct TLocalPaneServices {
  std::function<std::string()> TextEditor;  // the option TextEditor
  std::function<std::string()> ProgramDir;  // holds the folder "SendTo"
  // The local start folder of the current host (Alt+Home); "" for none.
  std::function<std::string()> StartFolder;
  // A line of the message log.
  std::function<void(const std::string& text, bool error)> Message;
  // The cut flag: the clipboard's files were cut by us.
  bool* ClipboardCut = nullptr;
};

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

  void SetServices(TLocalPaneServices services);
  // The popup menus of the list (pmLvLocal) and of the tree (pmTvLocal); the last drop menu.
  QMenu* ListMenu() const { return pmLvLocal_; }
  QMenu* TreeMenu() const { return pmTvLocal_; }
  QMenu* DropMenu() const { return dropMenu_; }

  // ---- file commands (the menus and keys call them) ----
  // "コピー"/"切り取り": the paths onto the clipboard.
  void CopyToClipboard(const std::vector<std::string>& paths, bool cut);
  // "貼り付け": the clipboard's files into folder, on a paste thread.
  void PasteInto(const std::string& folder);
  void StartPaste(std::vector<std::string> paths, const std::string& folder, bool move);
  // "削除": asks, then deletes after the command has returned (into the trash, or for good).
  void AskDelete(const std::vector<std::string>& paths, bool forGood, bool refresh);
  void MakeFolder();
  void NewFile();
  void RenameSelected();
  void ChangeExtension();
  void ChangeTime();
  void OpenSelected();
  void EditSelected();
  void ShowProperties(const std::string& path);
  // Enabling and hints of the commands from the selection, the folder and the clipboard.
  void UpdateActions();
  // Files of another program dropped onto folder (false: not taken).
  bool FileDrop(const QMimeData* data, const std::string& folder, bool drop);
  int RunningPastes() const { return int(pastes_.size()); }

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
  // "漢字コード変換(&K)...": the selected files, for the code conversion dialog.
  void ConvertRequested(QStringList paths);
  // A paste thread ended (its messages are in the log).
  void PasteFinished();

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
  void BuildActions();
  void BuildTreeMenu();
  QAction* AddAction(QMenu* menu, const char* name, const char* caption,
                     const QKeySequence& key = {});
  void FillSendTo(QMenu* menu);
  void SendTo(const std::string& entry);
  void PasteDone(TLocalPasteThread* paste, const TPasteReport& report);
  void AskOverwrite(const TPasteQuestion& question, std::function<void(TPasteAnswer)> reply);
  void DeletionDone(const TDeletionResult& result);
  bool RenameRow(int row, const QString& text);
  void Message(const std::string& text, bool error);
  void Start(const std::string& program, const std::vector<std::string>& args);
  std::string TreeMenuFolder() const;
  void SelectNames(const std::vector<std::string>& names);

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
  TLocalPaneServices services_;
  QMenu* pmLvLocal_ = nullptr;
  QMenu* pmTvLocal_ = nullptr;
  QMenu* pmSendTo_ = nullptr;
  QMenu* dropMenu_ = nullptr;
  QAction* atCopy_ = nullptr;
  QAction* atCut_ = nullptr;
  QAction* atPaste_ = nullptr;
  QAction* atDelete_ = nullptr;
  QAction* atDeleteForGood_ = nullptr;
  QAction* atMkDir_ = nullptr;
  QAction* atNewFile_ = nullptr;
  QAction* atRename_ = nullptr;
  QAction* atProperty_ = nullptr;
  QAction* atExt_ = nullptr;
  QAction* atTime_ = nullptr;
  QAction* atConvert_ = nullptr;
  QAction* atOpen_ = nullptr;
  QAction* atEditor_ = nullptr;
  QAction* atUp_ = nullptr;
  QAction* atRefresh_ = nullptr;
  QAction* atTreeCopy_ = nullptr;
  QAction* atTreeCut_ = nullptr;
  QAction* atTreePaste_ = nullptr;
  QAction* atTreeDelete_ = nullptr;
  QAction* atTreeMkDir_ = nullptr;
  QAction* atTreeProperty_ = nullptr;
  QModelIndex treeMenuAt_;             // the folder under the tree's menu
  std::optional<int> clipboardFiles_;  // 0 none, 1 files, 2 files cut; unknown after a change
  TLocalDeleter deleter_;
  std::vector<std::unique_ptr<TLocalPasteThread>> pastes_;
  std::vector<std::string> selectAfterLoad_;
  std::string shownPath_;
  bool syncing_ = false;  // the pane moves the tree itself
  bool summaryPending_ = false;
};

}  // namespace kaminex::ui
