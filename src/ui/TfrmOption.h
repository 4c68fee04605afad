#pragma once

#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>
#include <string>

#include "config/DialogSettings.h"
#include "config/OptionInput.h"
#include "config/TAppOptionsRec.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace kaminex {
class TIniGT;
}

namespace kaminex::ui {

// オプション: the global options on nine pages. Filled from a copy of the options; OK checks
// every control first and, only when all are acceptable, hands the edited copy to OnAccept
// (a refused control gets a warning and the focus, and the dialog stays open). Cancel and
// Escape change nothing, except a font already chosen with the font chooser, which applies at
// once. The dialog's position, last page and font choice are kept in the section "Option"
// when OK is pressed.
// Opened with open(); it deletes itself when closed.
class TfrmOption : public QDialog {
  Q_OBJECT

 public:
  // The panes of the font chooser (ComboBox1), in its order.
  enum TFontPane : int { fpRemoteTree, fpRemoteList, fpLocalTree, fpLocalList, fpStatusBar };

  TfrmOption(TIniGT& ini, const TAppOptionsRec& options, QWidget* parent = nullptr);
  ~TfrmOption() override;

  std::function<void(const TAppOptionsRec&)> OnAccept;
  // The font chooser starts from a pane's current font and applies the chosen one at once.
  std::function<QFont(int pane)> PaneFont;
  std::function<void(int pane, const QFont&)> ApplyPaneFont;

  // The options as the controls hold them, or the first refusal.
  std::optional<TOptionInputError> Collect(TAppOptionsRec& out) const;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildGeneral();
  QWidget* BuildDownload();
  QWidget* BuildUpload();
  QWidget* BuildConnection();
  QWidget* BuildRemoteView();
  QWidget* BuildMirroring();
  QWidget* BuildCustomize();
  QWidget* BuildIndex();
  QWidget* BuildAttributes();
  // A list with its edit box, "追加" and "削除"; dragging reorders it when a hint is given.
  QWidget* ListEditor(QWidget* page, const char* name, const char* caption, const char* hint,
                      QListWidget*& list);
  void AddToList(QListWidget* list, QLineEdit* edit);
  void AddUpAttribute();
  void ChooseFont();
  void ChooseEditor();
  void ChooseTempFolder();
  void Fill();
  void ShowRefusal(const TOptionInputError& error);
  void SaveDialogState();
  std::string PathText(const QLineEdit* edit, const std::string& original) const;

  TIniGT& ini_;
  TAppOptionsRec options_;
  TOptionDialogRec stored_;
  TDialogPosRec placedAt_;
  bool placed_ = false;

  QTabWidget* pages_ = nullptr;
  QListWidget* lbExt_ = nullptr;
  QLineEdit* eMailAd_ = nullptr;
  QComboBox* fontPane_ = nullptr;
  QLineEdit* eTextViewer_ = nullptr;
  QCheckBox* ckHanToZen_ = nullptr;
  QListWidget* lbNotDown_ = nullptr;
  QLineEdit* eSendTemp_ = nullptr;
  QCheckBox* ckRidPeriod_ = nullptr;
  QCheckBox* ckDateFresh_ = nullptr;
  QListWidget* lbNotUp_ = nullptr;
  QListWidget* lbUpNotConv_ = nullptr;
  QSpinBox* udNoopInterval_ = nullptr;
  QCheckBox* ckNotDiscon_ = nullptr;
  QLineEdit* eNoopCmd_ = nullptr;
  QCheckBox* ckConnectStart_ = nullptr;
  QSpinBox* udRetryInterval_ = nullptr;
  QComboBox* cbFireType_ = nullptr;
  QLineEdit* eFireHost_ = nullptr;
  QLineEdit* eFirePort_ = nullptr;
  QLineEdit* eFireUser_ = nullptr;
  QLineEdit* eFirePass_ = nullptr;
  QCheckBox* ckSaveFirePass_ = nullptr;
  QCheckBox* ckGather_ = nullptr;
  QComboBox* cbZyouge_ = nullptr;
  QCheckBox* ckNotDisp_ = nullptr;
  QCheckBox* ckNotAutoAddNode_ = nullptr;
  QCheckBox* ckListByTime_ = nullptr;
  QListWidget* lvListColumns_ = nullptr;
  QCheckBox* ckLvHostExpCompati_ = nullptr;
  QCheckBox* ckLvHostModeIcon_ = nullptr;
  QSpinBox* udUpdateLimit_ = nullptr;
  QListWidget* lbMirrorNotTrans_ = nullptr;
  QListWidget* lbMirrorNotDel_ = nullptr;
  QCheckBox* ckRfileDblClickOperation_ = nullptr;
  QLineEdit* eRemoteFilterAskLimit_ = nullptr;
  QCheckBox* cbDeleteQueueSameIDAtAbort_ = nullptr;
  QCheckBox* cbSubLogToMain_ = nullptr;
  QCheckBox* cbMainLogToFile_ = nullptr;
  QCheckBox* cbMouseMoveFormChange_ = nullptr;
  QCheckBox* cbMouseMoveProgress_ = nullptr;
  QCheckBox* cbQuitConfirmation_ = nullptr;
  QLineEdit* eDoneItemLimit_ = nullptr;
  QRadioButton* rbIndexNone_ = nullptr;
  QRadioButton* rbIndexSelect_ = nullptr;
  QListWidget* lbIndexFilesOpe_ = nullptr;
  QTreeWidget* lvUpAtt_ = nullptr;
  QLineEdit* eUpAttFile_ = nullptr;
  QLineEdit* eUpAttAttr_ = nullptr;
};

}  // namespace kaminex::ui
