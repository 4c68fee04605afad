#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "config/DialogSettings.h"
#include "transfer/TMainController.h"

class QAction;
class QCheckBox;
class QHBoxLayout;
class QComboBox;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace kaminex::ui {

class TBookListModel;
class TBookListView;
class TConnectionListModel;

// What a double-click on a reservation does with its local file.
enum class TLocalOpen : std::uint8_t {
  Open,          // with the program the desktop associates with it
  ShowInFolder,  // its folder in the file manager, the file selected
};

// The reservation window: the queue's lists ("予約", "未処理", "実行済み") and the connection
// rows in tabs, the sub-connection's log below them, and the commands that run, re-queue,
// delete and abort reservations and drive the sub-connection. A window of its own beside the
// main window, not modal; closing it only hides it.
class TfrmSub : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmSub(TMainController& controller);
  ~TfrmSub() override;

  // Position, size, split, column widths and the double-click choice from section "Sub".
  void LoadSettings();
  // All of them but "Visible", which the main window writes when it closes.
  void SaveSettings();
  // Shown at start without taking the focus, when it was visible at the last exit.
  void ShowAtStart();
  void ShowAndRaise();

  // The list of the current tab (none on "接続データ").
  bool CurrentList(TBookListKind& list) const;
  TBookListView* View(TBookListKind list) const;
  void Requeue();
  void DeleteSelected();
  void DeleteAll();
  // "副接続使用": the same switch as the main window's.
  void SetUseSubConnect(bool on);

  // The double-click's action on an existing local file (the desktop's by default).
  std::function<void(const std::string& path, TLocalOpen how)> OnOpenLocal;
  static void OpenLocal(const std::string& path, TLocalOpen how);

 signals:
  void UseSubConnectChanged(bool on);

 protected:
  void showEvent(QShowEvent* event) override;
  // With "MouseMoveFormChange": the mouse over the window brings it in front of the main
  // window while that one is active.
  void enterEvent(QEnterEvent* event) override;

 private:
  void BuildButtons(QVBoxLayout* layout);
  void BuildLists();
  QToolButton* AddButton(QToolBar* bar, const char* name, const char* caption, const QIcon& icon);
  QToolButton* AddToggle(QHBoxLayout* row, const char* name, const char* hint);
  void ApplySplit();
  void Notice(const TBookNotice& notice);
  void MainNotice(const TMainNotice& notice);
  void PostCounts();
  void ShowCounts();
  void ShowCommands();
  void ShowOnline();
  void ShowTitle();
  void TabChanged(int index);
  void DoubleClicked(TBookListView* view, const QModelIndex& index);
  void ApplySettings();

  TMainController& c_;
  TSubWindowRec rec_;
  bool loaded_ = false;
  bool shownOnce_ = false;
  bool countsPosted_ = false;
  int shownTab_ = 0;
  std::array<std::unique_ptr<TBookListModel>, 3> models_;
  std::array<TBookListView*, 3> views_{};
  std::unique_ptr<TConnectionListModel> connections_;
  QSplitter* split_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTextEdit* reStatusSub_ = nullptr;
  QToolButton* sbGoButton_ = nullptr;
  QToolButton* sbAllGo_ = nullptr;
  QToolButton* sbReQueue_ = nullptr;
  QToolButton* sbDelete_ = nullptr;
  QToolButton* sbDeleteAll_ = nullptr;
  QToolButton* sbSubAbort_ = nullptr;
  QToolButton* sbSubDisconnect_ = nullptr;
  QAction* atSubDisconnect_ = nullptr;
  QToolButton* sbSubOnLine_ = nullptr;
  QToolButton* sbSubUseThread_ = nullptr;
  QComboBox* cbAfterQueue_ = nullptr;
  QCheckBox* ckOpenByDblClick_ = nullptr;
  TSubscription queueNotices_;
  TSubscription mainNotices_;
  TSubscription sessionEvents_;
};

// The reservation window's caption: "未接続 - 予約" or the sub host's name + " - 予約".
std::string SubWindowTitle(const TSessionHub& sessions);

}  // namespace kaminex::ui
