#pragma once

#include <QObject>
#include <QPoint>
#include <string>
#include <vector>

#include "transfer/TMainController.h"

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QMimeData;
class QToolBar;
class QWidget;

namespace kaminex::ui {

class TRemotePaneView;
class TLocalPane;

// The transfer commands of the main window: menu "コマンド(&C)", the command and mode tool bars,
// the transfer items of the panes' context menus, and drag and drop between the panes and
// with the desktop. Each command hands the selection to the controller's planner.
class TTransferCommands : public QObject {
  Q_OBJECT

 public:
  TTransferCommands(TMainController& controller, QMainWindow& window, TRemotePaneView& remote,
                    TLocalPane& local);
  ~TTransferCommands() override;

  QMenu* Menu() const { return menu_; }
  QToolBar* CommandBar() const { return tbarComm_; }
  QToolBar* ModeBar() const { return tbarMode_; }
  // Enabling and hints after a selection or the connection changed.
  void UpdateCommands();
  // The mode buttons and menus from the layout and the planner (after loading, a connect).
  void ShowModes();

  void Download();
  void Upload();
  void DownloadTo();
  void UploadAs();
  void OpenRemote();
  void EditRemote();
  void DownloadQuickFile(int row);

  // ---- drops (the data stays with the caller; a menu asks what to do) ----
  // Local files (text/uri-list) onto remoteDir; false when the data holds none.
  bool DropOnRemote(const QMimeData* data, const std::string& remoteDir, bool drop);
  // Remote entries of this program onto localFolder.
  bool DropOnLocal(const QMimeData* data, const std::string& localFolder, bool drop);
  // The drop menu's choice, for tests: the last menu shown.
  QMenu* LastDropMenu() const { return dropMenu_; }

 private:
  void BuildMenu();
  void BuildToolBars();
  void BuildMirrorMenu();
  void StartMirror(TMirrorDirection direction);
  void BuildContextMenus();
  void BuildSendToMenu(QMenu* menu);
  QAction* Add(QMenu* menu, const char* name, const QString& caption, bool checkable = false);
  QAction* Toggle(QMenu* menu, const char* name, const QString& caption, bool* value);
  TMainController::TRemoteItems RemoteItems() const;
  std::string LocalFolder() const;
  std::vector<std::string> LocalSelection() const;
  std::string RemoteDir() const;
  bool Ctrl() const;
  TNameCodec MainCodec() const;
  void ShowDropMenu(const QString& now, const QString& queued, std::function<void(bool)> run);

  TMainController& c_;
  QMainWindow& window_;
  TRemotePaneView& remote_;
  TLocalPane& local_;
  QMenu* menu_ = nullptr;
  QToolBar* tbarComm_ = nullptr;
  QToolBar* tbarMode_ = nullptr;
  QAction* atDownload_ = nullptr;
  QAction* atMirrorDown_ = nullptr;
  QAction* atMirrorUp_ = nullptr;
  QAction* tbCurrentMirror_ = nullptr;
  QAction* tbMirrorConfirm_ = nullptr;
  QAction* atUpload_ = nullptr;
  QAction* atDownloadTo_ = nullptr;
  QAction* atUploadAs_ = nullptr;
  QAction* atOpen_ = nullptr;
  QAction* atEdit_ = nullptr;
  QMenu* pmSendTo_ = nullptr;
  QMenu* pmRemoteCode_ = nullptr;
  QMenu* pmLocalCode_ = nullptr;
  QMenu* pmLocal_ = nullptr;
  QActionGroup* modes_ = nullptr;
  QActionGroup* upCodes_ = nullptr;
  QActionGroup* nameCases_ = nullptr;
  QAction* tlDownSjis_ = nullptr;
  QMenu* dropMenu_ = nullptr;
  TSubscription paneNotices_;
};

}  // namespace kaminex::ui
