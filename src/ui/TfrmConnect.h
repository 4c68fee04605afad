#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "config/DialogSettings.h"
#include "config/TAppOptionsRec.h"
#include "config/THost.h"
#include "config/THostTree.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kaminex::ui {

class THostTreeModel;
class THostTreeView;

// The host manager: the tree of groups and hosts on the left, the current host's settings on
// the pages "接続" and "環境" on the right. It shows and edits a tree and a position that its
// owner keeps (and reads and writes); both must outlive it. Open it with open(); "接続" closes
// it and reports the chosen host through OnConnect, "閉じる" and Escape through OnClose.
class TfrmConnect : public QDialog {
  Q_OBJECT

 public:
  TfrmConnect(THostTree& hosts, TDialogPosRec& pos, const TAppOptionsRec& options,
              QWidget* parent = nullptr);

  // "接続" passed its checks (the dialog has closed), or a host was connected by name or
  // from a host menu. chosen is a copy of the host's settings as now stored.
  std::function<void(const THost& chosen)> OnConnect;
  // Closed without connecting ("閉じる", Escape, the window's close button). The main window
  // applies the connected host's edited settings then (ConnectedHost).
  std::function<void()> OnClose;
  // The anonymous question was answered with an address: it becomes the option MailAddress.
  std::function<void(const std::string& address)> OnMailAddress;

  // "-c": selects the host found by FindHostByName and presses "接続" without showing the
  // dialog. False when no host matches (or the path ends on a group), and when the checks of
  // "接続" warned (the warning is shown).
  bool ConnectByName(const std::string& name);
  // A host entry of the host menus: the host becomes current without storing the shown
  // settings into the previous one, and is connected when the checks of "接続" pass.
  bool ConnectHost(THostNode* host);

  // Stores the shown settings into the current host and, while shown, the place on the screen
  // into the position: what the owner writes is then what the dialog shows.
  void Commit();

  THostTree& Tree() { return tree_; }
  const TDialogPosRec& Position() const { return pos_; }
  // The host of the last "接続" (nullptr when none, or when it was deleted since).
  THostNode* ConnectedHost() const { return connected_; }
  // The main window changed a host's stored positions: shown again when it is shown now.
  void RefreshHost(const THostNode* host);

  THostTreeModel* Model() const { return model_; }
  THostTreeView* View() const { return tvHosts_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TTextControl {
    QLineEdit* edit;
    std::string THost::*field;
  };
  struct TFlagControl {
    QCheckBox* box;
    bool THost::*field;
  };
  struct TChoiceControl {
    QComboBox* box;
    int THost::*field;
  };

  QWidget* BuildConnectPage();
  QWidget* BuildEnvironmentPage();
  QWidget* BuildTreePane();
  QLineEdit* AddText(const char* name, std::string THost::*field);
  QCheckBox* AddFlag(const char* name, const char* caption, bool THost::*field);
  template <std::size_t N>
  QComboBox* AddChoice(const char* name, const std::array<const char*, N>& captions,
                       int THost::*field);
  QCheckBox* Flag(const char* name) const;

  void ShowHost(const THost& host);
  void StoreInto(THost& host) const;
  void StoreShown();
  THost ShownSettings() const;
  void UpdateEnabled();
  void SelectInView(const THostNode* node);

  void OnTreeSelection(THostNode* node);
  void OnNameEdited(const QString& text);
  void OnTlsModeChanged(int index);
  void OnRenamed(THostNode* node);
  void OnAnonymousClicked(bool checked);
  void OnSavePassClicked(bool checked);
  void AddHost();
  void AddGroup();
  void DeleteSelected();
  void BrowseLocalDir();
  bool Connect();
  bool ConnectCurrent();
  void ApplyExpansion();
  std::string MailAddress() const;

  THostTree& tree_;
  TDialogPosRec& pos_;
  const TAppOptionsRec& options_;
  std::string learnedMail_;
  THostTreeModel* model_ = nullptr;
  THostNode* connected_ = nullptr;
  THost shown_;                 // the host whose settings the controls show, as shown
  bool mailDeclined_ = false;   // "anonymous" asked for a mail address and got none
  bool syncing_ = false;        // the view's selection follows the tree's
  bool keepExpansion_ = false;  // the view's expansion follows the tree's
  bool placed_ = false;

  THostTreeView* tvHosts_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QLineEdit* HostNameTxt_ = nullptr;
  QLineEdit* HostTxt_ = nullptr;
  QLineEdit* UserTxt_ = nullptr;
  QLineEdit* PassTxt_ = nullptr;
  QLineEdit* eLocalDir_ = nullptr;
  QSpinBox* UpDown1_ = nullptr;
  QComboBox* cbTlsMode_ = nullptr;
  QLineEdit* portTxt_ = nullptr;
  int tlsShown_ = 0;  // the TLS choice before the user's change
  std::vector<QLabel*> onlyTreeBrackets_;
  QPushButton* btnConnect_ = nullptr;
  QPushButton* btnDelete_ = nullptr;
  QAction* atDelete_ = nullptr;
  std::vector<TTextControl> texts_;
  std::vector<TFlagControl> flags_;
  std::vector<TChoiceControl> choices_;
};

}  // namespace kaminex::ui
