#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "config/DialogSettings.h"
#include "transfer/TRemoteOps.h"

class QCheckBox;
class QLineEdit;

namespace kaminex {
class TIniGT;
}

namespace kaminex::ui {

// 属性の変更: nine permission boxes in three groups and the mode as three octal digits, kept
// in step both ways. Opened with open(); OnAccepted gets the mode (its digits read as decimal,
// 644) and the text form ("rw-r--r--") when the dialog ends with OK. Its position is kept in
// the section "Attrib".
class TfrmAttrib : public QDialog {
  Q_OBJECT

 public:
  TfrmAttrib(TIniGT& ini, int mode, QWidget* parent = nullptr);

  int Mode() const { return ModeOfBoxes(Boxes()); }
  TModeBoxes Boxes() const;
  QCheckBox* Box(std::size_t index) const { return boxes_[index]; }
  QLineEdit* OctalEdit() const { return edOctal_; }

  std::function<void(int mode, const std::string& text)> OnAccepted;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BoxToggled();
  void OctalEdited(const QString& text);
  void ShowBoxes(const TModeBoxes& boxes);

  TIniGT& ini_;
  TDialogPosRec pos_;
  bool placed_ = false;
  std::array<QCheckBox*, 9> boxes_{};
  QLineEdit* edOctal_ = nullptr;
};

}  // namespace kaminex::ui
