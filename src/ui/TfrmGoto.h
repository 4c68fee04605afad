#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "config/DialogSettings.h"
#include "config/TIniGT.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kaminex::ui {

// The go-to-path dialog "カレントの変更": a path box with the paths typed before (newest
// first, at most 15, each one reached) listed under it, and "移動" / "キャンセル". Enter or a
// double click on a listed path presses "移動", Escape "キャンセル". Reads its position (section
// Goto) and the list (Gotos) when made and writes them in SaveToIni and when destroyed. Open it
// with open().
class TfrmGoto : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGoto(TIniGT& ini, QWidget* parent = nullptr);
  ~TfrmGoto() override;

  // "移動" with the path as typed (the user's text, or a listed path's own bytes); the dialog
  // has closed. The remote pane goes to GotoTarget(its current folder, path) with "SelectNode",
  // the path first put into the server's code.
  std::function<void(const std::string& path)> OnGo;

  // The path was reached: it goes to the top of the list (a path that led nowhere never does).
  void Remember(const std::string& path);

  // Returns "" or the error (a file that cannot be written).
  std::string SaveToIni();
  const std::vector<std::string>& History() const { return history_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Go();
  void ShowHistory();
  void StepList(int step);
  std::string TypedPath() const;

  TIniGT& ini_;
  TDialogPosRec pos_;
  std::vector<std::string> history_;
  bool placed_ = false;

  QLineEdit* edPath_ = nullptr;
  QListWidget* lbPaths_ = nullptr;
  QPushButton* btnGo_ = nullptr;
};

}  // namespace kaminex::ui
